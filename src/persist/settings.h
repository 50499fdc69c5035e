#pragma once
// The user's choices (all but the router password) and the file that keeps them:
// "Kestrin settings.txt" beside the program, one key=value line each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/file_path.h"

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
  // Restarting the box by itself: the daily time in minutes after midnight (local time),
  // and the minutes without 5G and 4G before a restart; nothing when off.
  std::optional<int> restart_daily;
  std::optional<std::uint32_t> restart_after_lost;  // 5..1440
  // When the box was last asked to restart, by Kestrin itself or from the box settings
  // (seconds since 1970, UTC), in the order they were stored, at most kKeptAutoRestarts: the
  // guards against a restart loop must outlive a restart of Kestrin.
  std::vector<std::int64_t> auto_restarts;
  // The box that last accepted the router password (its serial number, else its MAC), and
  // whether the password may go to an address outside the home network (a box reached
  // through a VPN); neither is in a window. Written only when set.
  std::string box_id;
  bool allow_public_router = false;
  // Watching the internet through the box, and a weak signal that lasts.
  bool internet_check = false;               // ask the probes at each check
  std::vector<std::string> internet_probes;  // "URL|TEXT" lines as written; none: the defaults
  std::uint32_t internet_warn_after = 3;     // minutes out before the warning, 1..60
  std::optional<std::uint32_t> weak_signal_bars;       // 1..5; nothing when off
  std::optional<std::uint32_t> weak_signal_minutes;    // 1..1440; nothing when off
  std::optional<std::uint32_t> restart_after_offline;  // 5..1440 minutes out; nothing when off
  friend bool operator==(const Settings&, const Settings&) = default;
};

Settings default_settings();

// The folder of the running executable joined with "Kestrin settings.txt"; the bare file
// name when the executable's path cannot be had.
FilePath settings_file_path();

// Never fails: a missing or unreadable file gives the defaults; bad lines are skipped, and
// bytes that are not UTF-8 (a name saved by another program in a Windows code page) read as
// U+FFFD, every other line kept. The path defaults to settings_file_path().
Settings load_settings();
Settings load_settings(const FilePath& path);

struct LoadedSettings {
  Settings settings;
  // The file is there but could not be read (another program holds it, no access, far too
  // long): the defaults stand in for settings it may still hold, and it must not be saved
  // over before keep_unreadable_settings has kept a copy.
  bool unreadable = false;
};
LoadedSettings read_settings_file(const FilePath& path);

// "Kestrin settings.txt.bad" beside the settings file.
FilePath unreadable_copy_path(const FilePath& path);

// Copies an unreadable settings file to unreadable_copy_path, replacing an older copy. On
// failure the system's description of the error; the file must not be saved over then.
MaybeMessage keep_unreadable_settings(const FilePath& path);

// Writes the whole file so that a crash or a full disk never leaves it empty or half
// written. On failure: "Your settings couldn't be saved ({})." with the system's reason.
MaybeMessage save_settings(const Settings& settings);
MaybeMessage save_settings(const Settings& settings, const FilePath& path);
// The same through the given file steps (platform/file.h), so that a test can make one fail.
MaybeMessage save_settings(const Settings& settings, const FilePath& path, FileSteps& steps);

std::optional<std::uint32_t> parse_every(std::string_view text);
std::optional<std::int32_t> parse_weaker_than(std::string_view text);
bool parse_yes(std::string_view text);

// How many automatic restart times the settings keep: enough for the 3-in-24-hours guard.
inline constexpr std::size_t kKeptAutoRestarts = 3;
// "04:00", "4:00", "16:30" (24-hour), or "4:00 AM", "4 PM" (12-hour): minutes after midnight.
std::optional<int> parse_restart_daily(std::string_view text);
// "04:00": how the daily time is written to the file and shown.
std::string restart_daily_text(int minutes_after_midnight);
// Whole minutes from 5 to 1440.
std::optional<std::uint32_t> parse_restart_after_lost(std::string_view text);
// Adds a restart time at the end, keeping the kKeptAutoRestarts stored last (not the
// largest: after the clock was set back a newer restart has a smaller time).
void add_auto_restart(Settings& settings, std::int64_t utc_seconds);

void set_watched(Settings& settings, std::string_view mac, bool on);
bool is_watched(const Settings& settings, std::string_view mac);
std::optional<std::string> name_of(const Settings& settings, std::string_view mac);
void set_name(Settings& settings, std::string_view mac, std::string_view name);

}  // namespace kestrin
