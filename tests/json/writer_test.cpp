/*
 * Checks the text that to_json and append_json produce, first against exact layouts and then by
 * reading written values back with parse_json. ValueGenerator supplies the random values, and its
 * fixed seed makes it draw the same numbers from the engine at each run. The round trip holds only
 * for values the reader can give back, so the generator makes no NaN or infinity, which are
 * written as null, and nests no deeper than the reader allows.
 */
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "json/json.h"

namespace kestrin {
namespace {

TEST(JsonWriter, Layout) {
  struct Case {
    JsonValue value;
    std::string text;
  };
  const Case cases[] = {
      {JsonValue(), "null"},
      {JsonValue(true), "true"},
      {JsonValue(100), "100"},
      {JsonValue(-70), "-70"},
      {JsonValue(2.5), "2.5"},
      {JsonValue(0.1), "0.1"},
      {JsonValue(-0.0), "-0"},
      {JsonValue(1e21), "1000000000000000000000"},
      // From 2^53 up: the shortest digits padded with zeros, not the exact binary value.
      {JsonValue(1e23), "100000000000000000000000"},
      {JsonValue(-1e23), "-100000000000000000000000"},
      {JsonValue(1152921504606846976.0), "1152921504606847000"},  // 2^60
      {JsonValue(9007199254740992.0), "9007199254740992"},        // 2^53
      {JsonValue(1e-7), "0.0000001"},
      {JsonValue(std::nan("")), "null"},
      {JsonValue(std::numeric_limits<double>::infinity()), "null"},
      {JsonValue("q\"b\\t\t"), R"("q\"b\\t\t")"},
      {JsonValue(std::string("\x01\x08\x0C\x1F\n\r", 6)), R"("\u0001\u0008\u000c\u001f\n\r")"},
      {JsonValue("/\xC3\xA9\x7F"), "\"/\xC3\xA9\x7F\""},
      {JsonValue(JsonValue::Array{JsonValue(1), JsonValue(2)}), "[1,\r\n2]"},
      {JsonValue(JsonValue::Array{}), "[]"},
      {JsonValue(JsonValue::Object{}), "{}"},
      {JsonValue(JsonValue::Object{{"a", JsonValue(true)}, {"b", JsonValue()}}),
       R"({"a": true, "b": null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json(c.value), c.text);
}

TEST(JsonWriter, AppendsToExistingText) {
  std::string out = "x=";
  append_json(out, JsonValue("v"));
  EXPECT_EQ(out, "x=\"v\"");
}

// Random values of every kind, strings with control, non-ASCII and escape-worthy
// characters, numbers of all magnitudes, nesting up to the reader's limit.
class ValueGenerator {
 public:
  explicit ValueGenerator(unsigned seed) : random_(seed) {}

  JsonValue make(int depth) {
    // From depth 100 on only the four plain kinds are drawn. Containers thus sit at depths 0 to
    // 99, and a plain value inside them is level 101, the last one the reader accepts.
    const int kind = pick(depth >= 100 ? 4 : 6);
    switch (kind) {
      case 0: return JsonValue();
      case 1: return JsonValue(pick(2) == 1);
      case 2: return JsonValue(number());
      case 3: return JsonValue(text());
      case 4: {
        JsonValue::Array items;
        // A third of the values are containers with 1.5 parts on average, so a value has half a
        // part on average and the recursion dies out by itself.
        for (int n = pick(4); n > 0; --n) items.push_back(make(depth + 1));
        return JsonValue(std::move(items));
      }
      default: {
        JsonValue::Object members;
        // Names are drawn freely and may be empty or repeated. The braces fix the order, name
        // first and value second, which keeps the draws repeatable.
        for (int n = pick(4); n > 0; --n) members.push_back({text(), make(depth + 1)});
        return JsonValue(std::move(members));
      }
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // The four ranges are whole numbers from -1000 to 1000, fractions up to a million either way,
  // powers of two from tiny to huge, and raw bit patterns. The patterns end at the largest finite
  // double, so they reach the smallest numbers but neither infinity nor NaN.
  double number() {
    switch (pick(4)) {
      case 0: return pick(2001) - 1000;
      case 1: return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
      case 2: return std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(random_), pick(2000) - 1000);
      default: return std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>(
                   0, 0x7FEFFFFFFFFFFFFFull)(random_));
    }
  }

  std::string text() {
    // Each piece is a whole UTF-8 character. A broken one would be read back as U+FFFD and no
    // longer match.
    static const char* const kPieces[] = {"a", "Z", "\"", "\\", "/", "\t", "\n", "\r", "\x01", "\x1F",
                                          "\x7F", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                          " ", "\xC2\xA0", "{", "]"};
    std::string out;
    for (int n = pick(8); n > 0; --n) out += kPieces[pick(std::size(kPieces))];
    return out;
  }

  std::mt19937 random_;
};

TEST(JsonWriter, WhatItWritesReadsBackEqual) {
  ValueGenerator generate(20261216);
  for (int i = 0; i < 2000; ++i) {
    const JsonValue value = generate.make(0);
    const std::string text = to_json(value);
    const auto back = parse_json(text);
    ASSERT_TRUE(back) << text << ": " << back.message();
    ASSERT_EQ(*back, value) << text;
    // Writing the value that was read must give the same text again, which also catches
    // differences that comparing the values might miss.
    ASSERT_EQ(to_json(*back), text);
  }
}

// An array with a single item has no comma and so no line break, which is why the written text
// equals the input.
TEST(JsonWriter, DeepestReadableValueRoundTrips) {
  const std::string deep = std::string(101, '[') + std::string(101, ']');
  EXPECT_EQ(to_json(parse_json(deep).value()), deep);
}

}  // namespace
}  // namespace kestrin
