#include "watch/status_text.h"

#include <algorithm>

#include "base/text.h"
#include "internet/probe.h"
#include "watch/device_list.h"
#include "watch/labels.h"

namespace kestrin {

std::optional<std::string> status_text(const WatchState& state) {
  if (!state.have_device_list) return std::nullopt;
  // What the watched devices did since is not known: the failure stays the news.
  if (!state.device_failure.empty()) return state.device_failure;
  const Settings& settings = state.settings;
  std::string text = fill("Checked at {}", {state.checked_at});
  if (const auto out = internet_out_text(state.outage)) text += ", " + *out;
  text += ".";
  // A probe line that does not read is ignored, and the user told why.
  if (settings.internet_check) {
    const ProbeList probes = probe_list(settings.internet_probes);
    if (!probes.refusals.empty()) text += " " + probes.refusals.front();
  }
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
