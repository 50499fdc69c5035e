/*
 * Turns typed text into a whole number within bounds, or into a message that names the value and
 * its range. The public parsers differ only in their limits and noun, because one shared helper
 * does the reading.
 */
#include "internet/internet_settings.h"

#include "base/text.h"
#include "base/unicode.h"

namespace kestrin {
namespace {

// Digits only (a leading "+" allowed), within the range; else "Type the {what} as a whole
// number from {low} to {high}."
Result<std::uint32_t> whole_number(std::string_view text, std::uint32_t low, std::uint32_t high,
                                   std::string_view what) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  bool ok = !text.empty();
  for (const char c : text) {
    // The size test comes before the next digit is added, so a long run of digits ends here
    // instead of overflowing: with high 60, "6000" has reached 600 when its last zero is refused.
    if (c < '0' || c > '9' || value > high) {
      ok = false;
      break;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!ok || value < low || value > high) {
    return Message{
        fill("Type the {} as a whole number from {} to {}.", {what, decimal(low), decimal(high)})};
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<std::uint32_t> parse_internet_warn_after(std::string_view text) {
  return whole_number(text, 1, 60, "minutes");
}

Result<std::uint32_t> parse_weak_signal_bars(std::string_view text) {
  return whole_number(text, 1, 5, "bars");
}

Result<std::uint32_t> parse_weak_signal_minutes(std::string_view text) {
  return whole_number(text, 1, 1440, "minutes");
}

Result<std::uint32_t> parse_restart_after_offline(std::string_view text) {
  return whole_number(text, 5, 1440, "minutes");
}

}  // namespace kestrin
