/*
 * Gives a test its own place on disk and moves whole files in binary mode, so line endings aren't
 * translated on Windows. Paths inside a TempFolder are good only while that object lives.
 */
#pragma once
// A fresh folder of the test's own, removed with everything in it at the end.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace kestrin::test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    // Two 32-bit draws make one 64-bit number, so tests running side by side don't share a folder.
    const std::uint64_t id = (std::uint64_t{random()} << 32) | random();
    path_ = std::filesystem::temp_directory_path() / ("kestrin-test-" + std::to_string(id));
    std::filesystem::create_directories(path_);
  }
  // A copy would delete the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace kestrin::test
