#include "alerts/alert_batch.h"

#include <algorithm>

#include "alerts/sound_choice.h"
#include "base/text.h"

namespace kestrin {

std::string batch_text(const std::vector<AlertEvent>& events) {
  std::string text;
  for (const AlertEvent& event : events) {
    if (!text.empty()) text += ' ';
    text += event.text;
  }
  return text;
}

BatchSound batch_sound(const Settings& settings, const std::vector<AlertEvent>& events) {
  const bool any_bad = std::ranges::any_of(events, [](const AlertEvent& e) { return !e.good; });
  if (any_bad) return {settings.sound_bad, kBadNewsSound};
  return {settings.sound_good, kGoodNewsSound};
}

std::string popup_text(bool popup_open, std::string_view shown, std::string_view batch) {
  if (!popup_open) return std::string(batch);
  return fill("{} {}", {shown, batch});
}

}  // namespace kestrin
