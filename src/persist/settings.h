#pragma once
// The user's choices (all but the router password) and the file that keeps them:
// "Kestrin settings.txt" beside the program, one key=value line each.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrin {

class FileSteps;

struct DeviceName {
  std::string mac;   // lower case when read from the file
  std::string name;  // never empty, no white space at either end
  friend bool operator==(const DeviceName&, const DeviceName&) = default;
};

struct Settings {
  std::string router = "192.168.12.1";  // never empty
  std::int32_t weaker_than = -70;       // dBm, always negative, magnitude 20..100
  std::uint32_t every = 60;             // seconds, 10..3600
  bool warn_gone = true;
  bool sound = true;
  std::string sound_bad;   // empty: the Windows sound
  std::string sound_good;  // empty: the Windows sound
  bool popup = true;
  bool notification = true;
  bool start_with_windows = false;
  std::vector<std::string> watch;  // MACs, no MAC twice, in the order last added
  std::vector<DeviceName> names;   // no MAC twice, in the order last set
  bool history = true;             // keep "Kestrin history.csv"
  friend bool operator==(const Settings&, const Settings&) = default;
};

Settings default_settings();

// The folder of the running executable joined with "Kestrin settings.txt"; the bare file
// name when the executable's path cannot be had.
std::filesystem::path settings_file_path();

// Never fails: a missing, unreadable or non-UTF-8 file gives the defaults; bad lines are
// skipped. The path defaults to settings_file_path().
Settings load_settings();
Settings load_settings(const std::filesystem::path& path);

// Writes the whole file so that a crash or a full disk never leaves it empty or half
// written. On failure: "Your settings couldn't be saved ({})." with the system's reason.
MaybeMessage save_settings(const Settings& settings);
MaybeMessage save_settings(const Settings& settings, const std::filesystem::path& path);
// The same through the given file steps (platform/file.h), so that a test can make one fail.
MaybeMessage save_settings(const Settings& settings, const std::filesystem::path& path, FileSteps& steps);

std::optional<std::uint32_t> parse_every(std::string_view text);
std::optional<std::int32_t> parse_weaker_than(std::string_view text);
bool parse_yes(std::string_view text);

void set_watched(Settings& settings, std::string_view mac, bool on);
bool is_watched(const Settings& settings, std::string_view mac);
std::optional<std::string> name_of(const Settings& settings, std::string_view mac);
void set_name(Settings& settings, std::string_view mac, std::string_view name);

}  // namespace kestrin
