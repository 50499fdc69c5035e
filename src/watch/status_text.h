#pragma once
// The main window's status line after a check: when, and how each watched device is doing.

#include <optional>
#include <string>
#include <string_view>

#include "watch/watch_state.h"

namespace kestrin {

// "Checked at 3:05 PM. Laptop: -62, good. Kitchen TV: not on the Wi-Fi." with the time of
// the last check that read the device list; the failure's "At 3:05 PM: ..." when the last
// check could not read it; nothing before the first device list was read, when the status
// line keeps what it shows.
std::optional<std::string> status_text(const WatchState& state);

}  // namespace kestrin
