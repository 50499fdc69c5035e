// Opening the history window on a full history: reading the 8 MB file, and building what
// the 7-day charts and the summary show from it.
//
// The file holds generated checks every 10 seconds (the shortest period, so the 7 days shown
// hold as many lines as they can: 60,480), cut to just under the 8 MB limit.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "history_workload.h"

namespace {

using namespace kestrin;
using bench::full_history;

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
  for (auto _ : state) {
    bench::week_chart_data(entries, [](const auto& result) { benchmark::DoNotOptimize(result); });
  }
  state.counters["checks"] = static_cast<double>(entries_in(entries, bench::kWeek).size());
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
