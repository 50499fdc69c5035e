/*
 * Builds the short texts that the device list, the status line and the tray tip share, so a device
 * or a signal reads the same in all three. Apart from the clock without an argument, which reads
 * the local time, each text depends only on what is passed in.
 */
#include "watch/labels.h"

#include "base/text.h"
#include "platform/local_time.h"

namespace kestrin {

std::string device_label(const Settings& settings, std::string_view mac, const BoxDevice* device) {
  if (auto name = name_of(settings, mac)) return std::move(*name);
  if (device != nullptr && !device->name.empty()) return device->name;
  if (device != nullptr && !device->ipv4.empty()) {
    return fill(device->connected ? "No name ({})" : "No name (last had {})", {device->ipv4});
  }
  return fill("No name ({})", {mac});
}

std::string clock_text(const std::tm& time) {
  // Hours 0 and 12 both show as 12; 15 gives 3.
  const int hour = time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12;
  const std::string minute = (time.tm_min < 10 ? "0" : "") + decimal(time.tm_min);
  return fill("{}:{} {}", {decimal(hour), minute, time.tm_hour < 12 ? "AM" : "PM"});
}

std::string clock_text() { return clock_text(local_time_now()); }

std::string_view signal_quality(std::int32_t dbm) {
  // The first match wins, so the limits must fall from strong to weak: -67 is still good, -68 is
  // fair.
  if (dbm >= -55) return "very good";
  if (dbm >= -67) return "good";
  if (dbm >= -75) return "fair";
  if (dbm >= -82) return "weak";
  return "very weak";
}

}  // namespace kestrin
