#include "base/text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kestrin {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (next != args.end() && pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out.append(*next++);
      i += 2;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }
std::string decimal(std::uint64_t value) { return std::to_string(value); }

char* put_shortest_decimal(char* out, double value) {
  char* const room_end = out + kShortestDecimalRoom;
  // Whole numbers below 2^53 are exactly their digits (the usual case: dBm, counts, ids).
  constexpr double kExactIntegers = 9007199254740992.0;
  if (value > -kExactIntegers && value < kExactIntegers && value == std::trunc(value) &&
      !(value == 0 && std::signbit(value))) {
    return std::to_chars(out, room_end, static_cast<std::int64_t>(value)).ptr;
  }
  if (std::fabs(value) < kExactIntegers) {
    // Fixed notation without a precision is the shortest fixed text that round-trips.
    return std::to_chars(out, room_end, value, std::chars_format::fixed).ptr;
  }
  // From 2^53 up every double is whole, and fixed notation would spell out its exact binary
  // value (1e23 as 99999999999999991611392): take the shortest digits and pad them with
  // zeros instead, so 1e23 reads 1 and 23 zeros.
  std::array<char, 32> scientific;
  const char* const end =
      std::to_chars(scientific.data(), scientific.data() + scientific.size(), value, std::chars_format::scientific)
          .ptr;
  const char* p = scientific.data();
  if (*p == '-') *out++ = *p++;
  std::size_t digits = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') {
      *out++ = *p;
      ++digits;
    }
  }
  // "e+23": at most three digits for a double.
  int exponent = 0;
  for (p += 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  for (std::size_t whole = static_cast<std::size_t>(exponent) + 1; digits < whole; ++digits) *out++ = '0';
  return out;
}

std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, kShortestDecimalRoom> buffer;
  return std::string(buffer.data(), put_shortest_decimal(buffer.data(), value));
}

}  // namespace kestrin
