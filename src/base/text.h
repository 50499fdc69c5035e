#pragma once
// Building the program's texts: "{}" templates and numbers written the way the user sees them.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrin {

// Replaces each "{}" of the pattern, left to right, with the next argument. Surplus "{}"
// stay as they are; surplus arguments are dropped. Keeps the program's texts greppable:
//   fill("Your box didn't restart (answer {}).", {decimal(status)})
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

std::string decimal(std::int64_t value);
std::string decimal(std::uint64_t value);
inline std::string decimal(int value) { return decimal(static_cast<std::int64_t>(value)); }
inline std::string decimal(unsigned value) { return decimal(static_cast<std::uint64_t>(value)); }

// The shortest decimal that reads back as the same double, in plain notation (never an
// exponent), without a point for whole numbers: 4.0 -> "4", 12.5 -> "12.5", 1e21 -> "1"
// and 21 zeros, 1e23 -> "1" and 23 zeros (not the exact binary value's digits), 1e-7 ->
// "0.0000001", -0.0 -> "-0". Not-finite values give "inf", "-inf" and "NaN".
std::string shortest_decimal(double value);

// Room for the longest text of a finite value: the smallest subnormal, negative, needs 327.
inline constexpr std::size_t kShortestDecimalRoom = 400;
// shortest_decimal of a finite value, written at `out` (kShortestDecimalRoom bytes); gives
// the end of what it wrote.
char* put_shortest_decimal(char* out, double value);

}  // namespace kestrin
