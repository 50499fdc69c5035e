#pragma once
// The time of day on the user's clock.

#include <ctime>

namespace kestrin {

// The current local time; only the calendar and clock fields are filled.
std::tm local_time_now();

}  // namespace kestrin
