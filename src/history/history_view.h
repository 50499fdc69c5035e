#pragma once
// What the history window shows of the history: the entries of a time range, the chart
// columns of one figure, the time axis, the reading at a moment and the summary.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "history/internet_outages.h"

namespace kestrin {

enum class HistorySpan { hour, day, week };

std::int64_t span_seconds(HistorySpan span);

struct TimeRange {
  std::int64_t start = 0;  // seconds since 1970 UTC, both ends included
  std::int64_t end = 0;
};

// The entries (sorted by time, as read_history gives them) whose time lies in the range.
std::span<const HistoryEntry> entries_in(std::span<const HistoryEntry> entries, TimeRange range);

// A pause longer than this between two checks is a gap in the lines: the program was not
// running, or not checking. Two and a half times the usual step, and at least two minutes.
std::int64_t gap_after(std::span<const HistoryEntry> entries);

enum class Technology { g5, g4 };
enum class Figure { rsrp, sinr };

// One pixel column of a chart: the lowest, highest and mean value of the checks that fall
// in it, and whether the line comes from the column before without a gap (a failed check, a
// lost signal or a long pause of the program between them, or among that column's checks).
struct ChartColumn {
  bool has = false;
  bool joined = false;
  float low = 0;
  float high = 0;
  float mean = 0;
  int count = 0;
};

// The chart of one figure of one technology over the range, `columns` wide.
std::vector<ChartColumn> chart_columns(std::span<const HistoryEntry> entries, TimeRange range,
                                       int columns, Technology technology, Figure figure);

// The charts of one figure of both technologies, the same as chart_columns gives, in one
// pass over the entries.
struct TechnologyCharts {
  std::vector<ChartColumn> g5;
  std::vector<ChartColumn> g4;
};
TechnologyCharts technology_charts(std::span<const HistoryEntry> entries, TimeRange range,
                                   int columns, Figure figure);

// Where the charts mark warnings: the times of the checks that gave one.
std::vector<std::int64_t> warning_times(std::span<const HistoryEntry> entries);

// The internet outages the charts mark over the range, the same the summary counts: each
// within the range, one already going at its start (the last check before it found the
// internet out) marked from the range's start.
std::vector<OutageSpan> outage_spans(std::span<const HistoryEntry> entries, TimeRange range);

// What a screen reader hears of those outages: "Internet out 2 times.", "Internet out once.",
// "Internet never out."; empty when no check of the range asked the probes.
std::string outage_words(std::span<const HistoryEntry> entries, TimeRange range);

// The lowest and highest value of a figure (both technologies) in the entries, if any. Only
// figures a box can measure count; the charts draw no other.
std::optional<std::pair<double, double>> figure_bounds(std::span<const HistoryEntry> entries,
                                                       Figure figure);

// The value axis of a chart: whole steps around what the checks hold (a usual range when
// they hold none), never more than kMostAxisSteps of them.
inline constexpr int kMostAxisSteps = 20;
struct ValueAxis {
  double low = 0;
  double high = 0;
  double step = 1;
  int steps = 0;  // grid lines: low, low + step, ... high
};
ValueAxis value_axis(std::span<const HistoryEntry> entries, Figure figure);

// The labels of the time axis: round times inside the range (every 10 minutes over an hour,
// 3 hours over a day, midnight over a week), in the local time of `offset_minutes`.
struct TimeTick {
  std::int64_t time = 0;
  std::string label;
};
// With `offset_at` each tick is in the local time in force at it (daylight saving time).
using OffsetAt = std::function<int(std::int64_t)>;
std::vector<TimeTick> time_ticks(TimeRange range, HistorySpan span, const OffsetAt& offset_at);
std::vector<TimeTick> time_ticks(TimeRange range, HistorySpan span, int offset_minutes);

// "Wed Dec 16, 3:05 PM" in the local time of the entry.
std::string moment_text(std::int64_t time, int offset_minutes);

// The check nearest to `time` among the entries, if any.
const HistoryEntry* entry_near(std::span<const HistoryEntry> entries, std::int64_t time);

// The reading of one check: "Wed Dec 16, 3:05 PM: 5G 4 bars, RSRP -95, SINR 12.5, band n41,
// tower 411; 4G none".
std::string reading_text(const HistoryEntry& entry);

// The summary of the range: per technology the share of time with a signal (time the box
// could not be read is unknown), lowest / median / highest RSRP and SINR and how often it was
// lost; per watched device, by MAC, how often it turned weak (below `weaker_than`) or dropped
// off; last, when a check asked the probes, the internet's outages. `labels` names the
// watched devices by MAC. Lines end with "\n".
std::string summary_text(std::span<const HistoryEntry> entries, HistorySpan span,
                         const std::map<std::string, std::string>& labels,
                         std::int32_t weaker_than = -70, bool warn_gone = true);

}  // namespace kestrin
