#pragma once
// The real box answers in tests/box-samples (see its SOURCES.md), for tests on any platform.

#include <string>
#include <string_view>

namespace kestrin::test {

// The bytes of a sample, by its path below tests/box-samples ("sercomm-g4se/clients.json").
// Fails the calling test (and gives "") when the file cannot be read.
std::string read_sample(std::string_view relative_path);

}  // namespace kestrin::test
