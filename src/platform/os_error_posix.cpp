#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "platform/os_error.h"

namespace kestrin {

int last_os_error() { return errno; }

std::string os_error_text(int code) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* description = strerror_r(code, buffer, sizeof buffer);
  return fill("{} (os error {})", {description, decimal(code)});
}

}  // namespace kestrin
