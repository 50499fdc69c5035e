#include <windows.h>

#include <string>
#include <utility>

#include "platform/executable.h"

namespace kestrin {

std::optional<FilePath> executable_path() {
  // Paths may be longer than MAX_PATH; grow until the whole path fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return FilePath(std::move(buffer));
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace kestrin
