#pragma once

#include <optional>

#include "platform/file_path.h"

namespace kestrin {

// The full path of the running program's executable file, if the system tells it.
std::optional<FilePath> executable_path();

}  // namespace kestrin
