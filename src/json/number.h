#pragma once
// Decimal text to double, for the reader's number runs and for numbers the box sends as text.

#include <optional>
#include <string_view>

namespace kestrin {

enum class DecimalForm {
  // An optional "-", digits with an optional point and fraction (at least one digit in
  // all), an optional exponent of e or E, an optional sign and at least one digit.
  strict,
  // The same, and also a leading "+" and the words inf, infinity and nan in any case,
  // each with an optional sign.
  lenient,
};

// Correctly rounded; too large a magnitude gives infinity, too small a zero.
std::optional<double> read_decimal(std::string_view text, DecimalForm form);

}  // namespace kestrin
