/*
 * Pins down what parse_json accepts, refuses and returns, and how the resulting JsonValue is read
 * and changed. Most tests are tables of a text and its expected result: failures are compared by
 * message, successes by number, string or the text to_json writes. The reader is more lenient than
 * the JSON standard about numbers, raw control characters, white space, invalid UTF-8 and leading
 * byte order marks, so many accepted texts here are ones a strict reader would refuse. The
 * JsonValue tests start mostly from parsed documents and cover the accessors, assignment from a
 * value's own part, and set.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"

namespace kestrin {
namespace {

// A text that was read gives "(read)", which equals none of the expected messages, so wrongly
// accepted input shows up as an ordinary mismatch.
std::string message_of(std::string_view text) {
  const Result<JsonValue> r = parse_json(text);
  return r ? std::string("(read)") : r.message();
}

// nested_arrays(2) is "[[]]": count levels with nothing in the innermost one.
std::string nested_arrays(int count) { return std::string(count, '[') + std::string(count, ']'); }

TEST(JsonReader, FailureMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "a value was expected"},
      {" \t\r\n ", "a value was expected"},
      {"?", "a value was expected"},
      {"[1,]", "a value was expected"},
      {"{\"a\":1,}", "a name in quotation marks was expected"},
      {"{1:2}", "a name in quotation marks was expected"},
      {"{\"a\" 1}", "a colon was expected"},
      {"{\"a\"", "a colon was expected"},
      {"{\"a\":1 \"b\":2}", "a comma or } was expected"},
      {"{\"a\":1", "a comma or } was expected"},
      {"[1 2]", "a comma or ] was expected"},
      {"[1", "a comma or ] was expected"},
      {"[truex]", "a comma or ] was expected"},
      {"nul", "\"null\" was expected"},
      {"tru", "\"true\" was expected"},
      {"fals e", "\"false\" was expected"},
      {"truex", "there was more after the end"},
      {"{} {}", "there was more after the end"},
      {"1.2.3", "\"1.2.3\" is not a number"},
      {"1-2", "\"1-2\" is not a number"},
      {"1e", "\"1e\" is not a number"},
      {"-", "\"-\" is not a number"},
      {"[-e5]", "\"-e5\" is not a number"},
      {"\"abc", "a string has no closing quotation mark"},
      {"\"abc\\", "an unknown \\ code was found"},
      {"\"\\x\"", "an unknown \\ code was found"},
      {"\"\\u12\"", "a \\u code is not four hex digits"},
      {"\"\\u12", "a \\u code is not four hex digits"},
      {"\"\\uD800\"", "half of a character is missing"},
      {"\"\\uD800", "half of a character is missing"},
      {"\"\\uD800x\"", "half of a character is missing"},
      {"\"\\uD800\\n\"", "half of a character is missing"},
      {"\"\\uD800\\u00G0\"", "a \\u code is not four hex digits"},
      {nested_arrays(102), "it is nested too deeply"},
      {std::string(101, '[') + "1" + std::string(101, ']'), "it is nested too deeply"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.text), c.message) << c.text;
}

// A plain value counts as a level too: 101 empty arrays reach the limit, and so do 100 arrays
// around a number. One level more of either kind is refused in the table above.
TEST(JsonReader, DepthLimitAcceptsOneHundredAndOneLevels) {
  EXPECT_TRUE(parse_json(nested_arrays(101)));
  EXPECT_TRUE(parse_json(std::string(100, '[') + "1" + std::string(100, ']')));
}

// Zeros in front, a missing digit on one side of the point and a capital E are all accepted. The
// results must equal the compiler's own value to the last bit. 9007199254740993 is 2^53 + 1,
// halfway between two doubles, and rounds to the even one, ...992; in the same way ...995 goes up
// to ...996. Too small a number, such as 1e-400, becomes 0.
TEST(JsonReader, LenientNumberRuns) {
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {"007", 7},         {"1.", 1},         {"-.5", -0.5},       {"1e+2", 100},
      {"1E2", 100},       {"0.1", 0.1},      {"-0", -0.0},        {"1e-400", 0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9e-324", 4.9e-324},
      // Around the edges of exact double arithmetic (19 digits, 2^53, 10^22).
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"1234567890123456789", 1234567890123456789.0},
      {"12345678901234567890", 12345678901234567890.0},
      {"1e22", 1e22},
      {"1e23", 1e23},
      {"-7.1e-22", -7.1e-22},
      {"123.456e-25", 123.456e-25},
      {"0.30000000000000004", 0.30000000000000004},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e0009", 1e9},
      {"1e00009", 1e9},
      {"966523682424107605e-12", 966523682424107605e-12},  // digits beyond 2^53 need care
      {"7193850473961985349e-12", 7193850473961985349e-12},
  };
  for (const auto& c : cases) {
    const auto r = parse_json(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.message();
    EXPECT_EQ(r->number(), c.value) << c.text;
    // 0 and -0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(r->number()), std::signbit(c.value)) << c.text;
  }
  // A number too large for a double is no failure but becomes infinity. The writer turns infinity
  // into null, so such a number doesn't survive being written again.
  EXPECT_EQ(parse_json("1e400")->number(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_json("-1e400")->number(), -std::numeric_limits<double>::infinity());
}

TEST(JsonReader, StringsAndEscapes) {
  struct Case {
    std::string text;
    std::string value;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9")", "A\xC3\xA9"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},           // U+1F600
      {R"("\uDC00")", "\xEF\xBF\xBD"},                     // a lone second half
      {R"("\uD800\u0041")", "\xF0\x90\x81\x81"},           // U+10041: low ten bits of 0041
      {R"("\u0000")", std::string(1, '\0')},
      {"\"a\tb\nc\"", "a\tb\nc"},                          // raw control characters stay
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"\"a\xFF" "b\"", "a\xEF\xBF\xBD" "b"},              // invalid bytes read as U+FFFD
  };
  for (const auto& c : cases) {
    const auto r = parse_json(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.message();
    EXPECT_EQ(r->string(), c.value) << c.text;
  }
}

// Plain runs are scanned eight bytes at a time: an escape, a character outside ASCII or an
// invalid byte must be found wherever it falls, in values and in keys.
TEST(JsonReader, StringsOfEveryLengthWithAPieceAtEveryPlace) {
  struct Piece {
    std::string text;
    std::string value;
  };
  // "\xE2\x82" is the beginning of a three-byte character. Its two bytes together become one
  // U+FFFD, not one each.
  const Piece pieces[] = {{"\\n", "\n"}, {"\\u00e9", "\xC3\xA9"}, {"\xC3\xA9", "\xC3\xA9"},
                          {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, {"\xFF", "\xEF\xBF\xBD"},
                          {"\xE2\x82", "\xEF\xBF\xBD"}, {"\\\"", "\""}};
  for (const Piece& piece : pieces) {
    // Lengths up to 19 span more than two blocks of eight, so each piece falls at every offset in
    // a block and also across the border between two. That makes 210 places for each piece.
    for (std::size_t length = 0; length < 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string before(at, 'a'), after(length - at, 'b');
        const std::string text = "\"" + before + piece.text + after + "\"";
        // The same text serves as key and value, so one document checks both.
        const auto r = parse_json("{" + text + ": " + text + "}");
        ASSERT_TRUE(r) << text << ": " << r.message();
        EXPECT_EQ(r->object()[0].key, before + piece.value + after) << text;
        EXPECT_EQ(r->object()[0].value.string(), before + piece.value + after) << text;
      }
    }
  }
}

TEST(JsonReader, LongContainersInsideEachOther) {
  // 40 members holding arrays of 0 to 39 items, three times over: the containers go past the
  // room the reader keeps for short ones while other long ones are still open.
  std::string text = "[";
  for (int copy = 0; copy < 3; ++copy) {
    text += copy ? ",{" : "{";
    for (int member = 0; member < 40; ++member) {
      // Member n is named "k" and n and holds the numbers 0 to n - 1: k0 is empty and k3 is
      // [0,1,2]. The loops below expect the same rule, so an item that lands in the wrong
      // container changes a size or a number.
      text += (member ? ",\"k" : "\"k") + std::to_string(member) + "\":[";
      for (int item = 0; item < member; ++item) text += (item ? "," : "") + std::to_string(item);
      text += "]";
    }
    text += "}";
  }
  text += "]";
  const auto r = parse_json(text);
  ASSERT_TRUE(r) << r.message();
  ASSERT_EQ(r->array().size(), 3u);
  for (const JsonValue& copy : r->array()) {
    ASSERT_EQ(copy.object().size(), 40u);
    for (std::size_t member = 0; member < 40; ++member) {
      EXPECT_EQ(copy.object()[member].key, "k" + std::to_string(member));
      const JsonValue::Array& items = copy.object()[member].value.array();
      ASSERT_EQ(items.size(), member);
      for (std::size_t item = 0; item < member; ++item) EXPECT_EQ(items[item].number(), item);
    }
  }
}

TEST(JsonReader, WhiteSpaceIsUnicodeWhiteSpaceAndByteOrderMarksLead) {
  // Both byte order marks are skipped, not only the first.
  const auto bom = parse_json("\xEF\xBB\xBF\xEF\xBB\xBF{}");
  ASSERT_TRUE(bom);
  EXPECT_TRUE(bom->is_object());
  // The literals are split before a digit because a hex escape takes in all hex digits that follow
  // it, so "\x80" and "1" written together would be one escape. The white space here is U+00A0,
  // U+3000, U+2028 and U+0085.
  const auto spaced = parse_json("\xC2\xA0[\xE3\x80\x80" "1,\xE2\x80\xA8" "2]\xC2\x85");
  ASSERT_TRUE(spaced) << spaced.message();
  EXPECT_EQ(spaced->array().size(), 2u);
  EXPECT_EQ(message_of("\xE2\x80\x8B" "1"), "a value was expected");  // zero-width space is not

  // Indentation of every length, with other white space after it.
  for (std::size_t blanks = 0; blanks < 20; ++blanks) {
    const std::string indent(blanks, ' ');
    const auto r = parse_json("[\n" + indent + "1,\r\n" + indent + "\t2" + indent + "\xC2\xA0" +
                              indent + "]" + indent);
    ASSERT_TRUE(r) << blanks << ": " << r.message();
    EXPECT_EQ(r->array().size(), 2u);
    // The reader must stop exactly at the question mark. If it skipped one character too many, it
    // would see "[ ]" and accept an empty array.
    EXPECT_EQ(message_of("[" + indent + "?]"), "a value was expected");
  }
}

// An object is a list of members in the order of the text, and repeated names all stay. get
// returns the first match, so "a" is 2 and not 3. It minds capitals, and on an array it gives a
// null pointer instead of failing.
TEST(JsonReader, ObjectsKeepOrderAndDuplicates) {
  const auto r = parse_json(R"({"b": 1, "a": 2, "a": 3})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->object().size(), 3u);
  EXPECT_EQ(r->object()[0].key, "b");
  EXPECT_EQ(r->get("a")->number(), 2);
  EXPECT_EQ(r->get("A"), nullptr);
  EXPECT_EQ(parse_json("[1]")->get("a"), nullptr);
}

// as_number also takes a number out of a string, with blanks around it or a plus sign, but not out
// of true or null. as_text takes strings only, trims them and gives nothing for a blank one, so a
// number has no text.
TEST(JsonValue, Accessors) {
  const auto doc = parse_json(
      R"({"n": " -70 ", "p": "+5", "i": "Infinity", "w": "seventy", "t": true, "z": null,
          "blank": "  ", "num": 5, "text": "  Home  "})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->get("n")->as_number(), -70);
  EXPECT_EQ(doc->get("p")->as_number(), 5);
  EXPECT_EQ(doc->get("i")->as_number(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(doc->get("w")->as_number(), std::nullopt);
  EXPECT_EQ(doc->get("t")->as_number(), std::nullopt);
  EXPECT_EQ(doc->get("z")->as_number(), std::nullopt);
  EXPECT_EQ(doc->get("num")->as_number(), 5);
  EXPECT_EQ(doc->get("blank")->as_text(), std::nullopt);
  EXPECT_EQ(doc->get("num")->as_text(), std::nullopt);
  EXPECT_EQ(doc->get("text")->as_text(), "Home");
  // NaN isn't equal even to itself, so EXPECT_EQ can't be used here.
  EXPECT_TRUE(std::isnan(*JsonValue("NaN").as_number()));
}

TEST(JsonValue, TakesThePlaceOfWhatItHolds) {
  // A caller unwrapping {"clients": ...} assigns a member to the value that holds it.
  JsonValue moved = parse_json(R"({"clients": [1, "a long enough text"]})").value();
  // The source lives inside the container that the target gives up. The assignment must take hold
  // of the new value before it lets go of the old one, or it would read freed memory. The copy
  // below has the same need.
  moved = std::move(*moved.get("clients"));
  EXPECT_EQ(to_json(moved), "[1,\r\n\"a long enough text\"]");
  JsonValue copied = parse_json(R"([{"b": [true]}])").value();
  copied = copied.array()[0];
  EXPECT_EQ(to_json(copied), R"({"b": [true]})");
  copied = copied;
  EXPECT_EQ(to_json(copied), R"({"b": [true]})");

  // string() throws on a value of another kind, where as_text would return nothing.
  EXPECT_THROW((void)JsonValue(5).string(), std::bad_variant_access);  // the wrong kind
}

// Only the first "a" changes, the one get finds; the later duplicate keeps its 3. A new name goes
// to the end. On an array or a number set changes nothing and reports nothing.
TEST(JsonValue, SetReplacesInPlaceOrAppends) {
  auto doc = parse_json(R"({"a": 1, "b": 2, "a": 3})").value();
  doc.set("a", JsonValue("x"));
  doc.set("c", JsonValue(true));
  EXPECT_EQ(to_json(doc), R"({"a": "x", "b": 2, "a": 3, "c": true})");

  JsonValue array = parse_json("[1]").value();
  array.set("a", JsonValue(1));
  EXPECT_EQ(to_json(array), "[1]");
  JsonValue number(5);
  number.set("a", JsonValue(1));
  EXPECT_EQ(number, JsonValue(5));
}

}  // namespace
}  // namespace kestrin
