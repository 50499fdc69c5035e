#include "watch/status_text.h"

#include <algorithm>

#include "base/text.h"
#include "watch/device_list.h"
#include "watch/labels.h"

namespace kestrin {

std::optional<std::string> status_text(const WatchState& state, std::string_view clock) {
  if (!state.have_device_list) return std::nullopt;
  const Settings& settings = state.settings;
  std::string text = fill("Checked at {}.", {clock});
  if (settings.watch.empty()) {
    text += " No devices are watched yet. Pick one in the list and check Watch this device.";
    return text;
  }
  for (const std::string& mac : settings.watch) {
    const BoxDevice* device = find_device(state.box_devices, mac);
    const std::string label = device_label(settings, mac, device);
    const auto known = state.device_states.find(mac);
    if (known != state.device_states.end() && known->second == DeviceState::gone) {
      text += fill(" {}: not on the Wi-Fi.", {label});
    } else if (device != nullptr && device->signal) {
      text += fill(" {}: {}, {}.", {label, decimal(*device->signal), signal_quality(*device->signal)});
    } else {
      text += fill(" {}: on the Wi-Fi.", {label});
    }
  }
  // The status line is one line; a name the box sent may hold a line break.
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace kestrin
