#pragma once
// UTF-8 is the program's text everywhere inside; these are the few Unicode rules it needs.
// Bytes from outside (the box, files, the Credential Manager) become text through
// decode_utf8_lossy, which puts U+FFFD in place of every invalid sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Characters with the Unicode White_Space property: U+0009..U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// Reads one code point of UTF-8 at `pos` and moves `pos` past it. An invalid sequence
// reads as U+FFFD and `pos` moves past its maximal subpart (at least one byte), the
// substitution Unicode recommends (and browsers use). `pos` must be below text.size().
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The bytes as text: valid UTF-8 with U+FFFD in place of each invalid sequence.
std::string decode_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t c);

// Removes White_Space characters from both ends (the text must be valid UTF-8).
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);  // empty or only White_Space

// Full Unicode lower-casing of valid UTF-8 text (U+0130 becomes two characters).
std::string to_lower(std::string_view text);
// Only A to Z become a to z.
std::string ascii_lower(std::string_view text);

// The first `count` code points of valid UTF-8 text (all of it when shorter).
std::string_view first_code_points(std::string_view text, std::size_t count);

// UTF-16 for the Windows boundary. Invalid UTF-8 and lone surrogates become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace kestrin
