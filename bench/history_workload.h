#pragma once
// What the history benchmarks share: a full history file (generated checks every 10 seconds,
// the shortest period, so the 7 days shown hold as many lines as they can, cut to just under
// the 8 MB limit) and what the window computes to show 7 days of it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "history/history_view.h"
#include "support/history_samples.h"

namespace kestrin::bench {

inline constexpr std::int64_t kEnd = 1797462309;  // 2026-12-16T15:05:09-08:00
inline constexpr TimeRange kWeek{kEnd - 7 * 86400, kEnd};

inline std::vector<HistoryEntry> full_history() {
  std::vector<HistoryEntry> entries = test::generated_history({kEnd, 8 * 86400, 10, -480});
  std::size_t bytes = kHistoryHeader.size();
  std::size_t first = entries.size();
  while (first > 0 && bytes + history_line(entries[first - 1]).size() <= kHistoryLimitBytes) {
    bytes += history_line(entries[--first]).size();
  }
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(first));
  return entries;
}

// The range, both charts at 1,000 pixel columns (two technologies each, in one pass), the
// warning marks, the time axis and the summary; `use` sees each result so that none is
// optimised away.
template <class Use>
void week_chart_data(const std::vector<HistoryEntry>& entries, Use&& use) {
  const std::span<const HistoryEntry> shown = entries_in(entries, kWeek);
  for (const Figure figure : {Figure::rsrp, Figure::sinr}) {
    use(figure_bounds(shown, figure));
    const TechnologyCharts charts = technology_charts(shown, kWeek, 1000, figure);
    use(charts.g5.size() + charts.g4.size());
  }
  use(warning_times(shown).size());
  use(time_ticks(kWeek, HistorySpan::week, -480).size());
  use(summary_text(shown, HistorySpan::week, {{"02:00:00:00:a0:02", "Mia's phone"}}).size());
}

}  // namespace kestrin::bench
