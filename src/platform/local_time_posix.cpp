/*
 * Turns UTC seconds into local fields or an offset with localtime_r, each call using a buffer of
 * its own. When the conversion fails, the fields come back all zero and the offset as 0.
 */
#include "platform/local_time.h"

namespace kestrin {

std::tm local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r, not localtime: localtime fills one buffer shared by all threads.
  if (localtime_r(&now, &local) == nullptr) return std::tm{};
  return local;
}

std::tm local_time_at(std::int64_t unix_seconds) {
  const std::time_t at = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  // A zeroed result has day 0 of the month, which no real date has.
  if (localtime_r(&at, &local) == nullptr) return std::tm{};
  return local;
}

LocalMoment local_moment_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {static_cast<std::int64_t>(now), 0};
  // tm_gmtoff is in seconds east of UTC: 19800 gives 330 minutes, -12600 gives -210. Both results
  // come from one reading of the clock.
  return {static_cast<std::int64_t>(now), static_cast<int>(local.tm_gmtoff / 60)};
}

int offset_minutes_at(std::int64_t unix_seconds) {
  const std::time_t at = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  if (localtime_r(&at, &local) == nullptr) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace kestrin
