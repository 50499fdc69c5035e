/*
 * Finds the running program's file by reading the link that Linux keeps at /proc/self/exe.
 */
#include <system_error>

#include "platform/executable.h"

namespace kestrin {

std::optional<FilePath> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

}  // namespace kestrin
