/*
 * Turns the text of a decimal number into a double and refuses text with anything left over.
 * read_decimal takes off the sign, tries the words of the lenient form, checks digits, point and
 * exponent by hand, and only then has std::from_chars compute the value. The magnitude helper is
 * needed just when that result is out of range.
 */
#include "json/number.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "base/unicode.h"

namespace kestrin {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where a decimal lies: the power of ten of its first significant digit, plus one. Used
// only to tell an overflow from an underflow.
long order_of_magnitude(std::string_view digits_and_point, long exponent) {
  long order = 0;
  bool seen_point = false, seen_significant = false;
  for (char c : digits_and_point) {
    if (c == '.') {
      seen_point = true;
    } else if (!seen_significant && c == '0') {
      if (seen_point) --order;
    } else {
      // First significant digit after the point: "0.00123" has counted two zeros, so the order is
      // -2 plus the exponent.
      if (!seen_significant && seen_point) return order + exponent;
      seen_significant = true;
      if (!seen_point) ++order;
    }
  }
  return order + exponent;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text, DecimalForm form) {
  bool negative = false;
  // Only one sign comes off, so "--5" fails below for want of digits.
  if (!text.empty() && (text[0] == '-' || (text[0] == '+' && form == DecimalForm::lenient))) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (form == DecimalForm::lenient) {
    const std::string word = ascii_lower(text);
    if (word == "inf" || word == "infinity") return sign * std::numeric_limits<double>::infinity();
    if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
  }

  // Check the form ourselves: from_chars would stop early instead of refusing "1e" or "1-2".
  std::size_t i = 0, digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  // "5." and ".5" pass, "." and an empty text do not.
  if (digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    const std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) {
      // Stops growing at nine digits, which a 32-bit long still holds; further digits are read but
      // not counted.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exponent_start) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // "1e400" has order 401 and becomes infinity, "1e-400" has order -399 and becomes 0.
    value = order_of_magnitude(text.substr(0, mantissa_end), exponent) > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  // The sign goes on last, so "-0" gives negative zero and "-1e400" negative infinity.
  return sign * value;
}

}  // namespace kestrin
