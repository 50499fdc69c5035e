#pragma once
// The values of the internet check and the weak-signal warning, as typed into a box or read
// from the settings file: a whole number in its range, or the refusal to show beside the box.

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace kestrin {

inline constexpr std::uint32_t kDefaultInternetWarnAfter = 3;  // minutes
inline constexpr std::uint32_t kDefaultWeakSignalBars = 2;
inline constexpr std::uint32_t kDefaultWeakSignalMinutes = 10;
inline constexpr std::uint32_t kDefaultRestartAfterOffline = 15;  // minutes

// Minutes of an outage before the warning: 1 to 60.
Result<std::uint32_t> parse_internet_warn_after(std::string_view text);
// The bars below which the signal is weak: 1 to 5.
Result<std::uint32_t> parse_weak_signal_bars(std::string_view text);
// Minutes of a weak signal before the warning: 1 to 1440.
Result<std::uint32_t> parse_weak_signal_minutes(std::string_view text);
// Minutes of an outage before the box is restarted: 5 to 1440.
Result<std::uint32_t> parse_restart_after_offline(std::string_view text);

}  // namespace kestrin
