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

std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation without a precision is the shortest fixed text that round-trips; the
  // longest (the smallest subnormal) needs 327 characters.
  std::array<char, 400> buffer;
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed);
  (void)error;  // cannot fail with this buffer size
  return std::string(buffer.data(), end);
}

}  // namespace kestrin
