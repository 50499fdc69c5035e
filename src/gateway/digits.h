#pragma once
// Whole numbers in the box's texts: an HTTP status, a chunk size, a port, an address's parts.

#include <optional>
#include <string_view>

namespace kestrin {

// Digits only, an optional leading "+", at least one digit, no overflow.
template <class Number>
std::optional<Number> read_unsigned(std::string_view text, unsigned base) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Number value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    if (value > (static_cast<Number>(-1) - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

}  // namespace kestrin
