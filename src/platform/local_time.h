#pragma once
// The time of day on the user's clock.

#include <cstdint>
#include <ctime>

namespace kestrin {

// The current local time; only the calendar and clock fields are filled.
std::tm local_time_now();
// The local time at a moment given as seconds since 1970-01-01 UTC (with the daylight-saving
// rule of that date); only the calendar and clock fields are filled.
std::tm local_time_at(std::int64_t unix_seconds);

// A moment: seconds since 1970-01-01 UTC, and how far the user's clock was ahead of UTC then.
struct LocalMoment {
  std::int64_t unix_seconds = 0;
  int offset_minutes = 0;
};
LocalMoment local_moment_now();

// How far the user's clock is (or was, or will be) ahead of UTC at a moment: daylight saving
// time moves it twice a year.
int offset_minutes_at(std::int64_t unix_seconds);

}  // namespace kestrin
