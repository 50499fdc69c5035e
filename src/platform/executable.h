#pragma once

#include <filesystem>
#include <optional>

namespace kestrin {

// The full path of the running program's executable file, if the system tells it.
std::optional<std::filesystem::path> executable_path();

}  // namespace kestrin
