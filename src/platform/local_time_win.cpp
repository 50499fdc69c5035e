/*
 * Converts between Unix seconds, FILETIME ticks and calendar fields, and finds the offset from UTC
 * by subtracting UTC ticks from local ones. Times at a given moment go through SYSTEMTIME so that
 * the zone's rules for that date apply, while the current offset comes straight from the clock.
 */
#include <windows.h>

#include <cstdint>

#include "platform/local_time.h"

namespace kestrin {

namespace {

// tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2; weekdays start at
// Sunday = 0 in both. tm_yday and tm_isdst stay 0 and tell nothing.
std::tm tm_of(const SYSTEMTIME& fields) {
  std::tm local{};
  local.tm_year = fields.wYear - 1900;
  local.tm_mon = fields.wMonth - 1;
  local.tm_mday = fields.wDay;
  local.tm_wday = fields.wDayOfWeek;
  local.tm_hour = fields.wHour;
  local.tm_min = fields.wMinute;
  local.tm_sec = fields.wSecond;
  return local;
}

}  // namespace

std::tm local_time_now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return tm_of(now);
}

std::tm local_time_at(std::int64_t unix_seconds) {
  // 100 ns ticks since 1601; a time before 1601, or so far ahead that the ticks would not
  // fit, is no time the program keeps.
  std::tm local{};
  // The lower bound gives 0 ticks. The upper one gives about 9.12e18, just under the signed 64-bit
  // limit of about 9.22e18, so this check must come before the multiplication.
  if (unix_seconds < -11'644'473'600 || unix_seconds > 900'000'000'000) return local;
  const std::int64_t ticks = (unix_seconds + 11'644'473'600) * 10'000'000;
  FILETIME utc{static_cast<DWORD>(ticks & 0xFFFF'FFFF), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc_fields{};
  SYSTEMTIME fields{};
  // There is no direct call from UTC ticks to local fields; nullptr means the zone now set on the
  // system. A failure gives the zeroed fields.
  if (!FileTimeToSystemTime(&utc, &utc_fields) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc_fields, &fields)) {
    return local;
  }
  return tm_of(fields);
}

LocalMoment local_moment_now() {
  FILETIME utc{};
  GetSystemTimeAsFileTime(&utc);
  FILETIME local{};
  const auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  };
  // 100 ns ticks since 1601; 1970 is 11644473600 s later.
  const std::int64_t seconds = ticks(utc) / 10'000'000 - 11'644'473'600;
  if (!FileTimeToLocalFileTime(&utc, &local)) return {seconds, 0};
  const std::int64_t offset_seconds = (ticks(local) - ticks(utc)) / 10'000'000;
  // Adding half a minute away from zero makes the truncating division round to the nearest minute:
  // 3599 gives 3629 / 60 = 60, and -12600 gives -210.
  return {seconds, static_cast<int>((offset_seconds + (offset_seconds < 0 ? -30 : 30)) / 60)};
}

int offset_minutes_at(std::int64_t unix_seconds) {
  // The zone's daylight saving rules applied to that moment; FileTimeToLocalFileTime would
  // apply today's offset.
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(unix_seconds + 11'644'473'600) * 10'000'000;
  const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc_time{};
  SYSTEMTIME local_time{};
  FILETIME local{};
  // A moment before 1970, or one the system cannot convert, gets the present offset instead.
  if (unix_seconds < 0 || !FileTimeToSystemTime(&utc, &utc_time) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc_time, &local_time) ||
      !SystemTimeToFileTime(&local_time, &local)) {
    return local_moment_now().offset_minutes;
  }
  const auto ticks_of = [](const FILETIME& t) {
    return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  };
  // The local fields were turned back into ticks as if they were UTC, so the difference is the
  // offset: two hours ahead gives 7200 seconds, then 120 minutes.
  const std::int64_t offset_seconds = (ticks_of(local) - ticks_of(utc)) / 10'000'000;
  return static_cast<int>((offset_seconds + (offset_seconds < 0 ? -30 : 30)) / 60);
}

}  // namespace kestrin
