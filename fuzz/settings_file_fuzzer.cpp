// The settings file as the program finds it beside itself: the input is written to a file
// and loaded. Whatever loads holds to the settings' own rules (a router, a threshold and a
// period in range, no MAC twice, names trimmed and never empty), saves, and loads back
// equal; the file saved is what a second save writes again.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "base/unicode.h"
#include "fuzz_support.h"
#include "persist/settings.h"
#include "platform/file.h"

namespace {

using namespace kestrin;
using fuzz::require;

// A folder of this process's own, in memory where the system has one: every save flushes
// its file to the disk.
std::filesystem::path folder() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path shm = "/dev/shm";
    std::filesystem::path base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    base /= "kestrin-fuzz-settings-" + std::to_string(::getpid());
    std::filesystem::create_directories(base);
    return base;
  }();
  // Registered once the path is made, so that it runs before the path is destroyed.
  static const int removed_at_exit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  });
  (void)removed_at_exit;
  return path;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(file.good(), "the input could not be written");
}

void check_rules(const Settings& settings) {
  require(!settings.router.empty(), "an empty router");
  require(settings.weaker_than >= -100 && settings.weaker_than <= -20, "a threshold out of range");
  require(settings.every >= 10 && settings.every <= 3600, "a period out of range");
  std::set<std::string> watched;
  for (const std::string& mac : settings.watch) {
    require(!mac.empty() && watched.insert(mac).second, "an empty MAC or a MAC watched twice", mac);
  }
  std::set<std::string> named;
  for (const DeviceName& entry : settings.names) {
    require(named.insert(entry.mac).second, "a MAC named twice", entry.mac);
    require(!entry.name.empty() && trim(entry.name) == entry.name, "a blank or untrimmed name",
            entry.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path input = folder() / "input.txt";
  const std::filesystem::path saved = folder() / "Kestrin settings.txt";
  write_file(input, std::string_view(reinterpret_cast<const char*>(data), size));

  const Settings loaded = load_settings(input);
  check_rules(loaded);
  if (const MaybeMessage failed = save_settings(loaded, saved))
    fuzz::fault("the settings were not saved", *failed);
  const std::optional<std::string> text = read_file(saved, 1 << 24);
  require(text && is_valid_utf8(*text), "the saved file does not read as UTF-8");
  const Settings again = load_settings(saved);
  require(again == loaded, "the settings saved load back otherwise", *text);

  if (const MaybeMessage failed = save_settings(again, saved))
    fuzz::fault("the settings were not saved", *failed);
  require(read_file(saved, 1 << 24) == text, "a second save writes another file");
  return 0;
}
