// How much CPU the history window costs to open on a full 8 MB history, step by step: reading
// the file, building what the 7-day charts and summary show, and the whole opening (read,
// summary, layout, show) up to the painted window. Not a test: it prints the figures.
//
//   history_open_timing.exe [repeats] [read|lfh]   (under Wine: scripts/history-timing.sh)
// "read" times the file's reading alone (for a profiler), "lfh" asks for the C runtime's
// heap to be a low-fragmentation one first.
//
// CPU time is the process's (user + kernel, as GetProcessTimes counts it), the mean of the
// repeats; wall time by the performance counter, their median.

#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "history/history_file.h"
#include "history/history_view.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "support/history_samples.h"
#include "ui/app.h"
#include "ui/history_window.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

// The process's CPU time in ms: user, kernel.
std::pair<double, double> cpu_ms() {
  FILETIME created{}, ended{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto ms = [](const FILETIME& t) {  // from 100 ns ticks
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) /
           1e4;
  };
  return {ms(user), ms(kernel)};
}

double wall_ms() {
  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// CPU times come in steps of a clock tick (10 ms under Wine): their mean is the finer figure.
double mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median CPU and wall time of `step`, with `between` (untimed) before each repeat.
void time_step(const char* name, int repeats, const std::function<void()>& between,
               const std::function<void()>& step) {
  std::vector<double> cpu, user, wall;
  for (int i = 0; i < repeats; ++i) {
    between();
    const auto [u, k] = cpu_ms();
    const double w = wall_ms();
    step();
    const auto [u2, k2] = cpu_ms();
    cpu.push_back(u2 + k2 - u - k);
    user.push_back(u2 - u);
    wall.push_back(wall_ms() - w);
  }
  std::printf("%-30s CPU %6.1f ms (user %6.1f)   wall %6.1f ms\n", name, mean(cpu), mean(user),
              median(wall));
}

// Checks every 10 s (the shortest period) up to just now, cut to just under the 8 MB limit:
// as many lines in the 7 days shown as a history can hold.
std::string full_history_text(std::int64_t end, int offset_minutes) {
  std::vector<HistoryEntry> entries = generated_history({end, 8 * 86400, 10, offset_minutes});
  std::size_t bytes = kHistoryHeader.size();
  std::size_t first = entries.size();
  while (first > 0 && bytes + history_line(entries[first - 1]).size() <= kHistoryLimitBytes) {
    bytes += history_line(entries[--first]).size();
  }
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(first));
  return history_text(entries);
}

int run(int repeats, bool only_read) {
  TestAppOptions options;
  options.arguments = {"kestrin.exe", "--tray"};
  std::unique_ptr<TestApp> test_app = make_app(options);
  if (!test_app) return 1;
  App& app = **test_app;
  const LocalMoment now = local_moment_now();
  const std::string text = full_history_text(now.unix_seconds - 5, now.offset_minutes);
  if (MaybeMessage failed = replace_file(app.history_path, text)) {
    std::fprintf(stderr, "%s\n", failed->c_str());
    return 1;
  }
  std::printf("history: %zu bytes, %d repeats\n", text.size(), repeats);

  std::vector<HistoryEntry> entries;
  time_step(
      "read the file", repeats, [] {}, [&] { entries = read_history(app.history_path); });
  std::printf("  %zu checks read\n", entries.size());
  if (only_read) return 0;  // for a profiler

  const TimeRange range{now.unix_seconds - span_seconds(HistorySpan::week), now.unix_seconds};
  time_step(
      "7-day charts and summary", repeats, [] {},
      [&] {
        const std::span<const HistoryEntry> shown = entries_in(entries, range);
        for (const Figure figure : {Figure::rsrp, Figure::sinr}) {
          (void)value_axis(shown, figure);
          (void)technology_charts(shown, range, 1000, figure);
        }
        (void)warning_times(shown);
        (void)summary_text(shown, HistorySpan::week, {});
      });

  // The click: the window opened as the tray's menu item opens it, then painted at once.
  for (const HistorySpan span : {HistorySpan::week, HistorySpan::day}) {
    const auto close = [&] {
      app.history_window->hide();
      app.history_state->entries = {};
      app.history_state->span = span;
      pump();
    };
    const auto open_and_paint = [&] {
      open_history_window(app);
      RedrawWindow(app.history_window->hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    };
    time_step(
        span == HistorySpan::week ? "open + first paint (7 days)" : "open + first paint (24 hours)",
        repeats, close, open_and_paint);
    close();
  }
  return 0;
}

}  // namespace
}  // namespace kestrin::test

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  if (argc > 2 && std::string(argv[2]) == "lfh") {
    ULONG lfh = 2;
    std::printf("lfh: %d\n", HeapSetInformation(reinterpret_cast<HANDLE>(_get_heap_handle()),
                                                HeapCompatibilityInformation, &lfh, sizeof lfh));
  }
  return kestrin::test::run(repeats, argc > 2 && std::string(argv[2]) == "read");
}
