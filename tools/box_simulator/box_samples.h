#pragma once
// The real box answers of tests/box-samples, built into the program.

#include <optional>
#include <string_view>

namespace kestrin {

// The bytes of a sample by its path below tests/box-samples ("sercomm-g4se/clients.json").
std::optional<std::string_view> box_sample(std::string_view path);

}  // namespace kestrin
