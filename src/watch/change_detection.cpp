#include "watch/change_detection.h"

#include <algorithm>

#include "base/text.h"
#include "internet/internet_settings.h"
#include "watch/device_list.h"
#include "watch/labels.h"
#include "watch/status_text.h"

namespace kestrin {
namespace {

// The "4 bars" of "T-Mobile 5G signal: 4 bars, RSRP -95", when the line has one.
std::optional<std::string_view> bars_of(std::string_view line) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view piece = line.substr(colon + 2);
  piece = piece.substr(0, piece.find(": "));
  piece = piece.substr(0, piece.find(','));
  if (!piece.ends_with("bars")) return std::nullopt;
  return piece;
}

DeviceState judge(DeviceState old_state, const BoxDevice* device, std::int32_t threshold) {
  if (device == nullptr || !device->connected) return DeviceState::gone;
  // Without a usable signal nothing is known about its strength: it stays as it was, but
  // being listed and connected means it is back.
  if (!device->signal) return old_state == DeviceState::gone ? DeviceState::good : old_state;
  const std::int64_t signal = *device->signal;
  if (signal < threshold) return DeviceState::weak;
  // Leaving "weak" takes 3 dB more, so a signal that wavers around the threshold does not
  // warn at every check.
  if (old_state == DeviceState::weak && signal < std::int64_t{threshold} + 3) return DeviceState::weak;
  return DeviceState::good;
}

// The internet out and the signal weak through several checks: the rules keep their own
// count while they are on and start afresh when they are turned off.
void watch_over_time(WatchState& state, const CheckResult& result, std::string_view clock,
                     std::vector<AlertEvent>& events) {
  const Settings& settings = state.settings;
  const std::optional<double> bars = better_bars(result.signal);
  std::optional<InternetNotice> notices[2];
  if (settings.internet_check) {
    // A box without any signal has no internet to give, and its lost signal is told
    // already: such a check neither counts nor ends an outage.
    const InternetState internet = result.internet == InternetState::out && bars == 0.0
                                       ? InternetState::unknown
                                       : result.internet;
    notices[0] =
        watch_outage(state.outage, internet, result.time, clock, settings.internet_warn_after);
  } else {
    state.outage = {};
  }
  if (settings.weak_signal_bars) {
    const WeakSignalSetting weak{*settings.weak_signal_bars,
                                 settings.weak_signal_minutes.value_or(kDefaultWeakSignalMinutes)};
    notices[1] = watch_weak_signal(state.weak_signal, bars, result.time, weak);
  } else {
    state.weak_signal = {};
  }
  for (std::optional<InternetNotice>& notice : notices) {
    if (notice) events.push_back({std::move(notice->text), notice->good});
  }
}

void widen_signal_ranges(std::map<std::string, SignalRange>& ranges, const std::vector<BoxDevice>& devices) {
  for (const BoxDevice& device : devices) {
    if (!device.connected || !device.signal) continue;
    const std::int32_t signal = *device.signal;
    SignalRange& range = ranges.try_emplace(device.mac, SignalRange{signal, signal}).first->second;
    range.weakest = std::min(range.weakest, signal);
    range.strongest = std::max(range.strongest, signal);
  }
}

}  // namespace

std::optional<std::string> signal_message(std::string_view label, std::optional<bool> old_presence,
                                          std::optional<bool> new_presence, std::string_view line) {
  if (!old_presence || !new_presence || *old_presence == *new_presence) return std::nullopt;
  if (!*new_presence) return fill("Your T-Mobile box lost its {} signal.", {label});
  if (const auto bars = bars_of(line)) return fill("Your T-Mobile box has its {} signal back ({}).", {label, *bars});
  return fill("Your T-Mobile box has its {} signal back.", {label});
}

std::optional<std::string> device_message(std::string_view label, DeviceState old_state, DeviceState new_state,
                                          std::optional<std::int32_t> signal, bool warn_gone) {
  if (old_state == new_state) return std::nullopt;
  const std::string note = signal ? fill(" ({})", {decimal(*signal)}) : std::string();
  switch (new_state) {
    case DeviceState::weak:
      return fill("{}'s Wi-Fi signal is weak{}.", {label, note});
    case DeviceState::gone:
      if (!warn_gone) return std::nullopt;
      return fill("{} dropped off the Wi-Fi.", {label});
    case DeviceState::good:
      if (old_state == DeviceState::weak) return fill("{}'s Wi-Fi signal is good again{}.", {label, note});
      if (!warn_gone) return std::nullopt;
      return fill("{} is back on the Wi-Fi{}.", {label, note});
  }
  return std::nullopt;
}

CheckOutcome apply_check_result(WatchState& state, CheckResult result, std::string_view clock) {
  CheckOutcome outcome;
  state.checking = false;

  const SignalReading& signal = result.signal;
  struct Technology {
    std::string_view label;
    std::optional<bool> presence;
    std::optional<bool>& last;
    std::size_t line;
  };
  const Technology technologies[] = {
      {"5G", signal.has_5g, state.last_5g, 0},
      {"4G", signal.has_4g, state.last_4g, 1},
  };
  for (const Technology& technology : technologies) {
    const std::string_view line =
        technology.line < signal.lines.size() ? std::string_view(signal.lines[technology.line]) : std::string_view();
    if (auto text = signal_message(technology.label, technology.last, technology.presence, line)) {
      outcome.events.push_back({std::move(*text), technology.presence == true});
    }
    // A failed reading knows nothing: the next good one is compared with the last good one.
    if (technology.presence) technology.last = technology.presence;
  }
  watch_over_time(state, result, clock, outcome.events);
  state.signal_lines = std::move(result.signal.lines);

  if (!result.devices) {
    state.device_failure = fill("At {}: {}", {clock, result.devices.message()});
    outcome.status = state.device_failure;
    return outcome;
  }

  std::vector<BoxDevice> devices = std::move(result.devices).value();
  widen_signal_ranges(state.signal_ranges, devices);
  const Settings& settings = state.settings;
  for (const std::string& mac : settings.watch) {
    const BoxDevice* device = find_device(devices, mac);
    const auto known = state.device_states.find(mac);
    // A watched device never judged before counts as good, so a first check already warns.
    const DeviceState old_state = known == state.device_states.end() ? DeviceState::good : known->second;
    const DeviceState new_state = judge(old_state, device, settings.weaker_than);
    state.device_states[mac] = new_state;
    const std::optional<std::int32_t> device_signal = device != nullptr ? device->signal : std::nullopt;
    if (auto text = device_message(device_label(settings, mac, device), old_state, new_state, device_signal,
                                   settings.warn_gone)) {
      outcome.events.push_back({std::move(*text), new_state == DeviceState::good});
    }
  }
  state.box_devices = std::move(devices);
  state.have_device_list = true;
  state.checked_at = std::string(clock);
  state.device_failure.clear();
  outcome.status = status_text(state).value_or(std::string());
  return outcome;
}

}  // namespace kestrin
