#pragma once
// What a finished check changed: the signal lost or back, a watched device weak, fine again,
// gone or back. The main window's handling of a finished check is
//
//   std::optional<CheckResult> result = slot.take();            // nothing: stop
//   CheckOutcome outcome = apply_check_result(state, std::move(*result), clock_text());
//   (refresh the device list from device_list_view, show outcome.status,
//    deliver outcome.events when there are any)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watch/check_result.h"
#include "watch/watch_state.h"

namespace kestrin {

// "Your T-Mobile box lost its 5G signal." and the like, or nothing. The label is "5G" or
// "4G", `line` the technology's line of the new reading ("" when there is none). Only a
// change between two known presences is told.
std::optional<std::string> signal_message(std::string_view label, std::optional<bool> old_presence,
                                          std::optional<bool> new_presence, std::string_view line);

// "Laptop's Wi-Fi signal is weak (-74)." and the like, or nothing.
std::optional<std::string> device_message(std::string_view label, DeviceState old_state, DeviceState new_state,
                                          std::optional<std::int32_t> signal, bool warn_gone);

struct CheckOutcome {
  // In this order: 5G, 4G, the internet, a weak signal, then the watched devices in the
  // order of the watch setting.
  std::vector<AlertEvent> events;
  // The new status line: the summary of the watched devices, or "At {}: {}" with the reason
  // when the device list could not be read.
  std::string status;
};

// Takes one finished check into the watch state: clears `checking`, compares the signal and
// every watched device with what the state held, and records what is new. A failed device
// list changes nothing on the device side. `clock` is the time to show (clock_text()).
CheckOutcome apply_check_result(WatchState& state, CheckResult result, std::string_view clock);

}  // namespace kestrin
