#pragma once
// The signal history: "Kestrin history.csv" beside the program, one line per finished check
// (UTF-8, comma-separated with RFC 4180 quoting, a header line first). Lines are only ever
// appended; past 8 MB the older half is dropped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <deque>

#include "base/result.h"
#include "persist/settings.h"
#include "platform/file.h"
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
// The most of the file's end that is ever read: a file grown past this (its rotations failed)
// is read from a line break this far from its end.
inline constexpr std::uint64_t kHistoryReadBytes = 64u * 1024 * 1024;
// The columns of a line, in their order; kHistoryHeader names them.
enum class HistoryColumn : std::size_t {
  time,
  g5_first,  // bars, rsrp, sinr, rsrq, band, tower
  g4_first = g5_first + 6,
  devices = g4_first + 6,
  watched,
  warnings,
  failure,
  internet,  // up, out, or empty; lines written before it end at failure
  count,
};
inline constexpr std::string_view kHistoryHeader =
    "time,5g_bars,5g_rsrp,5g_sinr,5g_rsrq,5g_band,5g_tower,4g_bars,4g_rsrp,4g_sinr,4g_rsrq,"
    "4g_band,4g_tower,devices,watched,warnings,failure,internet\n";
// Put before an export, so that a spreadsheet opened by double-click reads it as UTF-8.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The folder of the running executable joined with "Kestrin history.csv".
FilePath history_file_path();

// What a finished check puts in the history (no warnings yet). The password and the token
// are never part of a check's result.
HistoryEntry history_entry(const CheckResult& result, const Settings& settings, LocalMoment when);

// One line of the file, line feed included.
std::string history_line(const HistoryEntry& entry);

// "2026-12-16T15:05:09-08:00"; and back, nothing when the text is not one.
std::string iso_time(std::int64_t unix_seconds, int offset_minutes);
std::optional<std::pair<std::int64_t, int>> parse_iso_time(std::string_view text);

// One line (without its line feed) read back; nothing for the header, a torn or damaged line
// (one holding a NUL: a power cut leaves zeros at the end of a file). A figure no box can
// measure reads as unknown.
std::optional<HistoryEntry> parse_history_line(std::string_view line);

// Every whole line of the file's text, oldest first; a last line without its line feed is
// still being written (or was torn) and is skipped, as is any line that does not read.
std::vector<HistoryEntry> parse_history(std::string_view text);

// The same for a text that comes in pieces (a file read in blocks): each piece's whole lines
// as parse_history reads them, the piece's last unfinished line kept for the next one.
class HistoryReader {
 public:
  // Room for the lines of `bytes` of text that begin with `sample` (as many lines to the byte
  // as there), so that the entries are not moved as they come.
  void expect(std::string_view sample, std::uint64_t bytes);
  void add(std::string_view piece);
  // The entries, oldest first; an unfinished last line is left out.
  std::vector<HistoryEntry> finish();

 private:
  void add_lines(std::string_view lines);
  std::vector<HistoryEntry> entries_;
  std::string unfinished_;
};

// The disk steps of the history, one call each, so that a test can make any of them fail.
class HistoryDisk {
 public:
  virtual ~HistoryDisk() = default;
  virtual AppendOutcome append(const FilePath& path, std::string_view lines);
  virtual FileEnd read_end(const FilePath& path, std::uint64_t max_bytes);
  // The same end in pieces (read_file_end_in_blocks); here read_end's bytes in one piece.
  virtual FileEnd read_end_in_pieces(const FilePath& path, std::uint64_t max_bytes,
                                     const TakePiece& take);
  virtual MaybeMessage replace(const FilePath& path, std::string_view bytes);
};
HistoryDisk& native_history_disk();

// The file read: empty when there is none, "Your signal history couldn't be read ({})." when
// it cannot be read. Past kHistoryReadBytes only the newest lines are read.
Result<std::vector<HistoryEntry>> load_history(const FilePath& path,
                                               HistoryDisk& disk = native_history_disk());

// The same, with an empty history for a file that cannot be read.
std::vector<HistoryEntry> read_history(const FilePath& path);

// The text of a CSV file holding these entries, header first.
std::string history_text(const std::vector<HistoryEntry>& entries);

// The same behind a byte-order mark, for a file the user opens in a spreadsheet.
std::string history_export_text(const std::vector<HistoryEntry>& entries);

// Appends the lines of the checks, one call per check. Past `limit` bytes the older half of
// the lines is dropped: the newest half, read from the end of the file, is written to a
// temporary file that then replaces the file in one step; when that fails the file stays as
// it was. A line that cannot be written (the file is held by another program) is kept, up
// to kWaitingLines of them, and written first at the next append that works.
class HistoryWriter {
 public:
  static constexpr std::size_t kWaitingLines = 1000;
  explicit HistoryWriter(HistoryDisk& disk = native_history_disk(),
                         std::uint64_t limit = kHistoryLimitBytes)
      : disk_(&disk), limit_(limit) {}
  // The line always counts as written: it is in the file or kept. The message tells the user
  // of a trouble once, and once that it is over.
  MaybeMessage append(const FilePath& path, const HistoryEntry& entry);
  std::size_t waiting() const { return waiting_.size(); }

 private:
  HistoryDisk* disk_;
  std::uint64_t limit_;
  std::deque<std::string> waiting_;
  bool failing_ = false;
  bool rotation_failing_ = false;
};

// One append by a writer of its own: nothing, or the message of a failed write ("Your
// signal history couldn't be written ({}).") or rotation.
MaybeMessage append_history(const FilePath& path, const HistoryEntry& entry,
                            std::uint64_t limit = kHistoryLimitBytes);

}  // namespace kestrin
