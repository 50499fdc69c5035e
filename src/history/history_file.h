#pragma once
// The signal history: "Kestrin history.csv" beside the program, one line per finished check
// (UTF-8, comma-separated with RFC 4180 quoting, a header line first). Lines are only ever
// appended; past 8 MB the older half is dropped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "persist/settings.h"
#include "platform/local_time.h"
#include "watch/check_result.h"

namespace kestrin {

// One technology in one check. `bars` is empty when the signal could not be read at all and
// 0 when the box has none of this technology.
struct TechnologyEntry {
  std::optional<double> bars;
  std::optional<double> rsrp;
  std::optional<double> sinr;
  std::optional<double> rsrq;
  std::string band;
  std::string tower;
  bool known() const { return bars.has_value(); }
  bool present() const { return bars && *bars > 0; }
  friend bool operator==(const TechnologyEntry&, const TechnologyEntry&) = default;
};

// A watched device in one check: "mac=-63", "mac=gone" or "mac=unknown".
struct WatchedEntry {
  std::string mac;
  std::optional<std::int32_t> signal;  // dBm
  bool gone = false;
  friend bool operator==(const WatchedEntry&, const WatchedEntry&) = default;
};

struct HistoryEntry {
  std::int64_t time = 0;   // seconds since 1970 UTC
  int offset_minutes = 0;  // the user's clock against UTC at that moment
  TechnologyEntry g5;
  TechnologyEntry g4;
  std::optional<std::int64_t> devices;  // how many the box listed; empty when the list failed
  std::vector<WatchedEntry> watched;
  std::vector<std::string> warnings;  // the warnings of the check, and notes given for it
  std::string failure;                // why the check failed, in part or whole
  InternetState internet = InternetState::unknown;  // empty in the file when unknown
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

inline constexpr std::uint64_t kHistoryLimitBytes = 8u * 1024 * 1024;
inline constexpr std::string_view kHistoryHeader =
    "time,5g_bars,5g_rsrp,5g_sinr,5g_rsrq,5g_band,5g_tower,4g_bars,4g_rsrp,4g_sinr,4g_rsrq,"
    "4g_band,4g_tower,devices,watched,warnings,failure,internet\n";

// The folder of the running executable joined with "Kestrin history.csv".
std::filesystem::path history_file_path();

// What a finished check puts in the history (no warnings yet). The password and the token
// are never part of a check's result.
HistoryEntry history_entry(const CheckResult& result, const Settings& settings, LocalMoment when);

// One line of the file, line feed included.
std::string history_line(const HistoryEntry& entry);

// "2026-12-16T15:05:09-08:00"; and back, nothing when the text is not one.
std::string iso_time(std::int64_t unix_seconds, int offset_minutes);
std::optional<std::pair<std::int64_t, int>> parse_iso_time(std::string_view text);

// One line (without its line feed) read back; nothing for the header, a torn or damaged line.
std::optional<HistoryEntry> parse_history_line(std::string_view line);

// Every whole line of the file's text, oldest first; a last line without its line feed is
// still being written (or was torn) and is skipped, as is any line that does not read.
std::vector<HistoryEntry> parse_history(std::string_view text);

// The file read (nothing but an empty history when it is missing or cannot be read).
std::vector<HistoryEntry> read_history(const std::filesystem::path& path);

// The text of a CSV file holding these entries, header first.
std::string history_text(const std::vector<HistoryEntry>& entries);

// Appends the entry's line (the header first when the file is new). Past `limit` bytes the
// older half of the lines is dropped: the newer half is written to a temporary file that
// then replaces the file in one step. On failure: "Your signal history couldn't be written
// ({})." with the system's reason.
MaybeMessage append_history(const std::filesystem::path& path, const HistoryEntry& entry,
                            std::uint64_t limit = kHistoryLimitBytes);

}  // namespace kestrin
