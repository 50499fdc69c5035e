#pragma once
// One check's warnings delivered together: one text, one sound, the pop-up's new text.

#include <string>
#include <string_view>
#include <vector>

#include "persist/settings.h"
#include "watch/watch_state.h"

namespace kestrin {

// The events' texts in order, one space between them.
std::string batch_text(const std::vector<AlertEvent>& events);

struct BatchSound {
  std::string file;                // the sound setting to play
  std::string_view windows_sound;  // what plays in its place
  friend bool operator==(const BatchSound&, const BatchSound&) = default;
};

// One sound per batch: the bad-news sound when any event is bad news, else the good one.
BatchSound batch_sound(const Settings& settings, const std::vector<AlertEvent>& events);

// The events' texts in order, one a line (lines end in "\r\n" but the last).
std::string batch_lines(const std::vector<AlertEvent>& events);

// An unread run of warnings collects in the open pop-up, newest first, one a line; a hidden
// one starts afresh. Only the newest kPopupLines lines stay, so a pop-up left open for weeks
// does not grow without end.
inline constexpr std::size_t kPopupLines = 200;
std::string popup_text(bool popup_open, std::string_view shown, std::string_view batch);

}  // namespace kestrin
