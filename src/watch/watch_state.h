#pragma once
// What the last checks found, kept between checks on the user interface thread, next to the
// live settings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gateway/devices.h"
#include "internet/internet_rules.h"
#include "persist/settings.h"

namespace kestrin {

enum class DeviceState { good, weak, gone };

// One change worth telling the user about.
struct AlertEvent {
  std::string text;  // one sentence, shown as it is
  bool good = false;  // good news or bad news: picks the sound
  friend bool operator==(const AlertEvent&, const AlertEvent&) = default;
};

struct SignalRange {
  std::int32_t weakest = 0;
  std::int32_t strongest = 0;
  friend bool operator==(const SignalRange&, const SignalRange&) = default;
};

struct WatchState {
  Settings settings;  // the live settings, changed by the user and saved at each change
  bool checking = false;  // a check was started and its result not yet taken
  // Boxes lock their admin sign-in after repeated refused passwords: once the box refused
  // the stored one, timer checks read the signal only, until the user stores a password
  // or presses Check now.
  bool sign_in_refused = false;
  // The refusal was the box locking its sign-in (it says so until the user asks again).
  bool sign_in_locked = false;
  // The running check signs in, and a refusal of it speaks for the stored password.
  bool check_signs_in = false;
  std::optional<bool> last_5g;
  std::optional<bool> last_4g;
  std::vector<std::string> signal_lines;  // lines of the latest signal reading
  std::vector<BoxDevice> box_devices;     // the latest device list read successfully
  bool have_device_list = false;          // set at the first successful list, never cleared
  std::string checked_at;                 // clock text of the last check that read the device list
  // The status line of the last check when its device list could not be read ("At 3:05
  // PM: ..."); empty after a check that read it.
  std::string device_failure;
  std::map<std::string, DeviceState> device_states;  // by MAC, watched devices only
  std::map<std::string, SignalRange> signal_ranges;  // by MAC, over this run
  std::vector<std::string> row_macs;  // per device list row: "" for a signal line, else the MAC
  OutageWatch outage;                 // the internet out through several checks
  WeakSignalWatch weak_signal;        // the box's signal weak through several checks
};

}  // namespace kestrin
