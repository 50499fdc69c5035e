#pragma once
// The signal history window: RSRP and SINR charts of the last hour, 24 hours or 7 days, the
// reading at a moment, a summary and an export of what it shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "history/history_view.h"
#include "ui/window.h"

namespace kestrin {

struct App;

enum class HistoryControl : int {
  hour,
  day,
  week,
  rsrp_chart,
  sinr_chart,
  reading_line,
  summary_label,
  summary_box,
  export_button,
};

inline constexpr char kHistoryWindowTitle[] = "T-Mobile Kestrin signal history";

// What the window shows, kept while it is open.
struct HistoryWindowState {
  std::vector<HistoryEntry> entries;  // the whole file, oldest first
  std::optional<std::string> unreadable;  // why the file could not be read
  HistorySpan span = HistorySpan::day;
  TimeRange range;
  int offset_minutes = 0;              // the user's clock now, for the time axis
  std::optional<std::int64_t> cursor;  // the check whose reading is shown
  // Where the mouse pointer was last seen (at first: when the window opened): the window
  // appearing under a still pointer is no move of the user's, and a repeated position
  // leaves the reading as it is.
  std::optional<POINT> still_pointer;
};

const WindowDesign& history_window_design();
std::unique_ptr<Window> build_history_window(int dpi);
void wire_history_window(const std::shared_ptr<App>& app);

// Reads the history afresh and shows the window in front (again, when it is open already).
void open_history_window(App& app);

// Takes a check just written to the history into the open window.
void add_to_history_window(App& app, const HistoryEntry& entry);

// Writes what the window shows (the range of the chosen radio button) to a CSV file.
MaybeMessage export_history(const App& app, const std::string& path);

}  // namespace kestrin
