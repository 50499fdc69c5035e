#pragma once
// The operating system's own words for an error code.

#include <string>

namespace kestrin {

// errno natively, GetLastError() on Windows.
int last_os_error();

// "{description} (os error {code})": the system's description of the code (strerror
// natively, FormatMessageW on Windows, without its trailing line break) and the code.
std::string os_error_text(int code);

}  // namespace kestrin
