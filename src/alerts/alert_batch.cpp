/*
 * Turns one check's events into the text, sound and pop-up lines the user gets; both text
 * functions share one joiner and differ only in the separator.
 */
#include "alerts/alert_batch.h"

#include <algorithm>

#include "alerts/sound_choice.h"
#include "base/text.h"

namespace kestrin {

namespace {

std::string joined_texts(const std::vector<AlertEvent>& events, std::string_view between) {
  std::string text;
  for (const AlertEvent& event : events) {
    if (!text.empty()) text += between;
    text += event.text;
  }
  return text;
}

}  // namespace

std::string batch_text(const std::vector<AlertEvent>& events) { return joined_texts(events, " "); }

std::string batch_lines(const std::vector<AlertEvent>& events) {
  return joined_texts(events, "\r\n");
}

// An empty list counts as good news, since any_of finds nothing bad in it.
BatchSound batch_sound(const Settings& settings, const std::vector<AlertEvent>& events) {
  const bool any_bad = std::ranges::any_of(events, [](const AlertEvent& e) { return !e.good; });
  if (any_bad) return {settings.sound_bad, kBadNewsSound};
  return {settings.sound_good, kGoodNewsSound};
}

std::string popup_text(bool popup_open, std::string_view shown, std::string_view batch) {
  std::string text(batch);
  if (popup_open && !shown.empty()) text = fill("{}\r\n{}", {batch, shown});
  // Cut after the newest kPopupLines lines.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // The cut falls at the 200th line break, so 200 lines with 199 breaks stay whole. A "\r"
    // before that break goes too, leaving no half line ending.
    if (text[at] == '\n' && ++lines == kPopupLines) {
      text.resize(at > 0 && text[at - 1] == '\r' ? at - 1 : at);
      break;
    }
  }
  return text;
}

}  // namespace kestrin
