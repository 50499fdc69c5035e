#include <windows.h>

#include "base/text.h"
#include "base/unicode.h"
#include "platform/os_error.h"

namespace kestrin {

int last_os_error() { return static_cast<int>(GetLastError()); }

std::string os_error_text(int code) {
  wchar_t buffer[1024] = {};
  // No arguments are passed, so inserts such as %1 must stay as plain text. Code 5 ends up as
  // "Access is denied. (os error 5)".
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(code), 0, buffer,
                                      static_cast<DWORD>(std::size(buffer)), nullptr);
  std::string description =
      length == 0 ? fill("Unknown error {}", {decimal(code)})
                  : utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
  // FormatMessageW ends its texts with a line break.
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r')) {
    description.pop_back();
  }
  return fill("{} (os error {})", {description, decimal(code)});
}

}  // namespace kestrin
