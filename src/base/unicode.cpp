/*
 * Decodes, checks, repairs, trims and lower-cases UTF-8 text and converts it to and from UTF-16.
 * next_code_point is the one decoder: validation, repair, trimming, lower-casing and the way to
 * UTF-16 walk a string by handing it a position that it moves forward, so they agree on what
 * counts as invalid. append_utf8 is the encoder on the way back. Nothing here keeps state between
 * calls. trim and first_code_points return views into the caller's text, which has to outlive
 * them.
 */
#include "base/unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace kestrin {
namespace {

// Covers every step-th code point from first to last; the lower case lies delta away. With first
// 0x100, last 0x12E, delta 1 and step 2, 0x102 becomes 0x103 while 0x101 stays.
struct LowerRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::int32_t step;
};

// The runs must be sorted by first and must not overlap: lower_one searches them by halving and
// then looks at a single run.
constexpr LowerRun kLowerRuns[] = {
#include "base/lower_table.inc"
};

char32_t lower_one(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // The last run starting at or before c.
  auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), c,
                             [](char32_t v, const LowerRun& r) { return v < r.first; });
  // c lies before the first run, so there is no element at it - 1 to look at.
  if (it == std::begin(kLowerRuns)) return c;
  const LowerRun& run = *(it - 1);
  // The search guarantees c >= run.first, so the unsigned subtraction can't wrap.
  if (c > run.last || (c - run.first) % run.step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
  // numbers.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // The well-formed sequences of the Unicode standard (table 3-7): the allowed range of the
  // second byte depends on the lead byte; further bytes are 80..BF.
  int length = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value = 0;
  if (in(lead, 0xC2, 0xDF)) {
    length = 2;
    value = lead & 0x1F;
  } else if (in(lead, 0xE0, 0xEF)) {
    length = 3;
    value = lead & 0x0F;
    // E0 followed by less than A0 would spell a value below 0x800 in too many bytes; ED followed
    // by more than 9F would spell a surrogate.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4;
    value = lead & 0x07;
    // In the same way F0 needs at least 90 to reach 0x10000, and F4 at most 8F to stay within
    // 0x10FFFF.
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    ++pos;  // 80..C1 and F5..FF never start a character
    return kReplacementCharacter;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    if (i >= text.size() || !in(byte(i), lo, hi)) {
      // The byte that didn't fit is not consumed: in E2 82 41 the first two bytes give one U+FFFD
      // and the next call reads 41 as "A".
      pos = i;  // the maximal subpart: the lead and the continuation bytes that fitted
      return kReplacementCharacter;
    }
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i) & 0x3F);
    // Only the second byte has a narrowed range.
    lo = 0x80;
    hi = 0xBF;
  }
  pos = i;
  return value;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past the last code point have no UTF-8 form; replacing them keeps the
  // output well-formed whatever the caller passes.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Most text is ASCII: eight bytes at a time while none has its top bit set.
    while (pos + 8 <= bytes.size()) {
      // memcpy allows a read at any alignment, and the mask is the same for each byte, so byte
      // order doesn't matter.
      std::uint64_t eight = 0;
      std::memcpy(&eight, bytes.data() + pos, 8);
      if (eight & 0x8080808080808080u) break;
      pos += 8;
    }
    if (pos == bytes.size()) break;
    const std::size_t start = pos;
    // U+FFFD may also stand in the text itself as EF BF BD, which is valid; the bytes consumed
    // tell it from a decoding failure.
    if (next_code_point(bytes, pos) == kReplacementCharacter &&
        bytes.substr(start, pos - start) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A single bad byte grows into the three bytes of U+FFFD, so the result can be longer than the
  // input.
  out.reserve(bytes.size() + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) append_utf8(out, next_code_point(bytes, pos));
  return out;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character (continuation bytes are 10xxxxxx).
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    // The character must end exactly at end. After a blank followed by a stray 80, stepping back
    // lands on the blank, but it ends one byte early, so both bytes stay.
    if (!is_white_space(next_code_point(text, next)) || next != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos);
    if (c == 0x130) {  // LATIN CAPITAL LETTER I WITH DOT ABOVE -> i + COMBINING DOT ABOVE
      out.push_back('i');
      append_utf8(out, 0x307);
    } else {
      append_utf8(out, lower_one(c));
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters are all 0x80 or above, so they pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_code_point(text, pos);
  return text.substr(0, pos);
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: a UTF-8 byte never yields more than one UTF-16 unit.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits give D83D, the lower ten
      // DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half has been used up with the high one.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacementCharacter;  // a lone surrogate half
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace kestrin
