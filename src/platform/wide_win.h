#pragma once
// UTF-8 inside the program, UTF-16 only at the Windows calls.

#include <string>
#include <string_view>

#include "base/unicode.h"

namespace kestrin {

// Invalid UTF-8 and lone surrogates become U+FFFD.
inline std::wstring to_wide(std::string_view text) {
  const std::u16string wide = utf8_to_utf16(text);
  return std::wstring(wide.begin(), wide.end());
}

inline std::string to_utf8(std::wstring_view text) {
  return utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace kestrin
