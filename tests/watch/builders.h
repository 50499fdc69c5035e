#pragma once
// Short ways to write the box's answers as the gateway client gives them.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "gateway/devices.h"
#include "gateway/signal.h"
#include "watch/check_result.h"
#include "watch/watch_state.h"

namespace kestrin {

// Failures show an event as "good: ..." or "bad: ...".
inline void PrintTo(const AlertEvent& event, std::ostream* out) {
  *out << (event.good ? "good: " : "bad: ") << event.text;
}

}  // namespace kestrin

namespace kestrin::test {

inline BoxDevice wifi(std::string mac, std::optional<std::int32_t> signal, std::string name = "",
                      std::string ipv4 = "") {
  return {std::move(mac), std::move(name), std::move(ipv4), signal, /*connected=*/true, /*on_wifi=*/true};
}

inline BoxDevice wired(std::string mac, std::string name = "", std::string ipv4 = "") {
  return {std::move(mac), std::move(name), std::move(ipv4), std::nullopt, /*connected=*/true, /*on_wifi=*/false};
}

inline BoxDevice not_connected(std::string mac, std::string name = "", std::string ipv4 = "") {
  return {std::move(mac), std::move(name), std::move(ipv4), std::nullopt, /*connected=*/false, /*on_wifi=*/true};
}

// A good reading with the given bars (0: none) for 5G and 4G.
inline SignalReading signal_bars(int bars_5g, int bars_4g) {
  SignalReading reading;
  const std::pair<const char*, int> technologies[] = {{"5G", bars_5g}, {"4G", bars_4g}};
  for (const auto& [label, bars] : technologies) {
    reading.lines.push_back(bars > 0 ? fill("T-Mobile {} signal: {} bars, RSRP -95, SINR 12", {label, decimal(bars)})
                                     : fill("T-Mobile {} signal: none", {label}));
  }
  reading.has_5g = bars_5g > 0;
  reading.has_4g = bars_4g > 0;
  return reading;
}

inline SignalReading failed_signal() { return {{"T-Mobile signal: couldn't be read from your box."}, {}, {}}; }

inline CheckResult check(SignalReading signal, std::vector<BoxDevice> devices) {
  return {std::move(signal), std::move(devices)};
}

inline CheckResult check_without_list(SignalReading signal, std::string why) {
  return {std::move(signal), Message{std::move(why)}};
}

}  // namespace kestrin::test
