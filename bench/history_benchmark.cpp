// Opening the history window on a full history: reading the 8 MB file, and building what
// the 7-day charts and the summary show from it.
//
// The file holds generated checks every 10 seconds (the shortest period, so the 7 days shown
// hold as many lines as they can: 60,480), cut to just under the 8 MB limit.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "history/history_file.h"
#include "history/history_view.h"
#include "support/history_samples.h"

namespace {

using namespace kestrin;

constexpr std::int64_t kEnd = 1797462309;  // 2026-12-16T15:05:09-08:00

std::vector<HistoryEntry> full_history() {
  std::vector<HistoryEntry> entries = test::generated_history({kEnd, 8 * 86400, 10, -480});
  std::size_t bytes = kHistoryHeader.size();
  std::size_t first = entries.size();
  while (first > 0 && bytes + history_line(entries[first - 1]).size() <= kHistoryLimitBytes) {
    bytes += history_line(entries[--first]).size();
  }
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(first));
  return entries;
}

const std::filesystem::path& history_file() {
  static const std::filesystem::path path = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("kestrin-bench-history-" + std::to_string(::getpid()) + ".csv");
    std::ofstream(p, std::ios::binary) << history_text(full_history());
    return p;
  }();
  return path;
}

void BM_ReadFullHistory(benchmark::State& state) {
  const std::filesystem::path& path = history_file();
  std::size_t lines = 0;
  for (auto _ : state) {
    const std::vector<HistoryEntry> entries = read_history(path);
    lines = entries.size();
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_ReadFullHistory)->Unit(benchmark::kMillisecond);

// What the window computes to show 7 days: the range, both charts at 1,000 pixel columns
// (two technologies each), the warning marks, the time axis and the summary.
void BM_WeekChartData(benchmark::State& state) {
  const std::vector<HistoryEntry> entries = read_history(history_file());
  const TimeRange range{kEnd - 7 * 86400, kEnd};
  for (auto _ : state) {
    const std::span<const HistoryEntry> shown = entries_in(entries, range);
    for (const Figure figure : {Figure::rsrp, Figure::sinr}) {
      benchmark::DoNotOptimize(figure_bounds(shown, figure));
      for (const Technology technology : {Technology::g5, Technology::g4}) {
        benchmark::DoNotOptimize(chart_columns(shown, range, 1000, technology, figure).data());
      }
    }
    benchmark::DoNotOptimize(warning_times(shown).data());
    benchmark::DoNotOptimize(time_ticks(range, HistorySpan::week, -480).data());
    benchmark::DoNotOptimize(
        summary_text(shown, HistorySpan::week, {{"02:00:00:00:a0:02", "Mia's phone"}}));
  }
  state.counters["checks"] = static_cast<double>(entries_in(entries, range).size());
}
BENCHMARK(BM_WeekChartData)->Unit(benchmark::kMillisecond);

// The check's line appended to the full file (no rotation).
void BM_AppendLine(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("kestrin-bench-append-" + std::to_string(::getpid()) + ".csv");
  const HistoryEntry entry = full_history().back();
  for (auto _ : state) benchmark::DoNotOptimize(append_history(path, entry, 1u << 30));
  std::filesystem::remove(path);
}
BENCHMARK(BM_AppendLine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove(history_file());
  return 0;
}
