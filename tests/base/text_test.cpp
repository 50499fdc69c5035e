/*
 * Pins down the exact output of the placeholder filling and of the number formatting, where a
 * changed digit or brace would alter texts built from them.
 */
#include "base/text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// A placeholder without a value stays and a spare value is dropped. Only an adjacent brace pair is
// a placeholder, so the JSON's outer braces survive.
TEST(Text, FillReplacesPlaceholdersInOrder) {
  EXPECT_EQ(fill("At {}: {}", {"3:05 PM", "x"}), "At 3:05 PM: x");
  EXPECT_EQ(fill("{} and {}", {"a"}), "a and {}");
  EXPECT_EQ(fill("no holes", {"a"}), "no holes");
  EXPECT_EQ(fill("{\"password\":{}}", {"\"p\""}), "{\"password\":\"p\"}");
}

TEST(Text, ShortestDecimalIsPlainAndRoundTrips) {
  struct Case {
    double value;
    const char* text;
  };
  // No exponent is ever printed: digits beyond those needed to read the value back become zeros,
  // as in 1152921504606846976, which ends in 7000.
  const Case cases[] = {
      {4.0, "4"},         {-95.0, "-95"},        {12.5, "12.5"},     {0.1, "0.1"},
      {-0.0, "-0"},       {1e21, "1000000000000000000000"},           {1e-7, "0.0000001"},
      {123456789012345.0, "123456789012345"},  {2.5, "2.5"},
      {1e23, "100000000000000000000000"},         {1152921504606846976.0, "1152921504606847000"},
      {-9007199254740994.0, "-9007199254740994"}, {9007199254740991.0, "9007199254740991"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.text);
  // The smallest subnormal needs the longest text.
  EXPECT_EQ(shortest_decimal(5e-324).size(), 2 + 323 + 1u);
  // The largest double: its 17 shortest digits and 292 zeros.
  EXPECT_EQ(shortest_decimal(std::numeric_limits<double>::max()), "17976931348623157" + std::string(292, '0'));
}

}  // namespace
}  // namespace kestrin
