#include "base/unicode.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(Unicode, LossyDecodingReplacesEachMaximalSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                          // four bytes
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                                  // never a lead byte
      {"\xC3", "\xEF\xBF\xBD"},                                            // cut at the end
      {"\xE2\x82", "\xEF\xBF\xBD"},                                        // one subpart
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},            // a surrogate half
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                            // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                                    // a real U+FFFD stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

// Long ASCII runs are checked a word at a time: what follows must be found wherever it falls.
TEST(Unicode, ValidityAtEveryPlaceInALongText) {
  for (std::size_t at = 0; at <= 24; ++at) {
    const std::string ascii(24, 'a');
    std::string bad = ascii;
    bad.insert(at, "\xFF");
    std::string cut = ascii;
    cut.insert(at, "\xE2\x82");
    std::string good = ascii;
    good.insert(at, "\xC3\xA9");
    EXPECT_FALSE(is_valid_utf8(bad)) << at;
    EXPECT_FALSE(is_valid_utf8(cut)) << at;
    EXPECT_TRUE(is_valid_utf8(good)) << at;
    EXPECT_EQ(decode_utf8_lossy(bad), ascii.substr(0, at) + "\xEF\xBF\xBD" + ascii.substr(at))
        << at;
  }
}

TEST(Unicode, TrimRemovesEveryWhiteSpaceCharacterAtBothEnds) {
  EXPECT_EQ(trim(" \t\r\n x y \xC2\xA0\xE3\x80\x80"), "x y");  // NBSP and ideographic space
  EXPECT_EQ(trim("\xE2\x80\xA8" "a" "\xC2\x85"), "a");          // U+2028, U+0085
  EXPECT_EQ(trim("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");      // U+200B is not White_Space
  EXPECT_EQ(trim("   "), "");
  EXPECT_TRUE(is_blank(" \xE2\x80\x80 "));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Unicode, LowerCasing) {
  EXPECT_EQ(to_lower("AA:BB:CC:DD:EE:FF"), "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(to_lower("\xC3\x89T\xC3\x89 \xCE\xA3\xD0\x96"), "\xC3\xA9t\xC3\xA9 \xCF\x83\xD0\xB6");  // ÉTÉ ΣЖ
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");  // İ -> i + combining dot
  EXPECT_EQ(to_lower("\xC4\x80\xC4\x81"), "\xC4\x81\xC4\x81");  // Ā ā (alternating run)
  EXPECT_EQ(ascii_lower("\xC3\x89" "Ab"), "\xC3\x89" "ab");
}

TEST(Unicode, Utf16RoundTripAndLoneSurrogates) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::u16string wide = utf8_to_utf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(utf16_to_utf8(wide), text);
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

TEST(Unicode, FirstCodePointsCountsCharactersNotBytes) {
  EXPECT_EQ(first_code_points("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(first_code_points("ab", 5), "ab");
}

}  // namespace
}  // namespace kestrin
