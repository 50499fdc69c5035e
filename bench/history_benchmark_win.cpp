// Opening the history window on a full 8 MB history, timed step by step under Windows (or
// Wine), where no Google Benchmark is built: each step runs a few times, and the median of
// its wall-clock time (QueryPerformanceCounter) and the mean of the thread's CPU time
// (GetThreadTimes; the part in the kernel also apart) are printed. The steps split what
// read_history does, so that the figures show where the time goes: getting the bytes, checking them
// as UTF-8, cutting the lines, reading the times, and the whole parse with its heap blocks.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "history_workload.h"
#include "platform/file.h"

namespace {

using namespace kestrin;

double seconds_of(const FILETIME& t) {
  return static_cast<double>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) * 1e-7;
}

struct CpuTime {
  double kernel = 0;
  double user = 0;
};

CpuTime thread_cpu() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  return {seconds_of(kernel), seconds_of(user)};
}

double wall_seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

volatile std::size_t g_sink;  // keeps each step's result alive

// The thread's CPU time only moves in steps of the scheduler's tick (10 ms under Wine), so it
// is taken over all the runs together and divided; the wall time is the median of the runs.
void time_step(const char* name, int runs, const std::function<std::size_t()>& step) {
  std::vector<double> wall;
  const CpuTime c0 = thread_cpu();
  for (int i = 0; i < runs; ++i) {
    const double w0 = wall_seconds();
    g_sink = step();
    wall.push_back(wall_seconds() - w0);
  }
  const CpuTime c1 = thread_cpu();
  const double kernel = (c1.kernel - c0.kernel) / runs, user = (c1.user - c0.user) / runs;
  std::printf("%-44s %9.1f ms %9.1f ms %9.1f ms\n", name, median(wall) * 1e3, (kernel + user) * 1e3,
              kernel * 1e3);
}

// The file's bytes through one ReadFile call, for comparison with the program's own reading.
std::string read_with_readfile(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(file);
  text.resize(got);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("kestrin-bench-history-" + std::to_string(GetCurrentProcessId()) + ".csv");
  std::ofstream(path, std::ios::binary) << history_text(bench::full_history());
  const std::string text = read_with_readfile(path);
  const std::vector<HistoryEntry> entries = parse_history(text);

  std::printf("history_benchmark (Windows build): %zu bytes, %zu lines, %d runs a step\n",
              text.size(), entries.size(), runs);
  std::printf("%-44s %12s %12s %12s\n", "step", "wall median", "CPU mean", "in kernel");
  time_step("read_history (the whole reading)", runs, [&] { return read_history(path).size(); });
  time_step("  the bytes: read_file", runs,
            [&] { return read_file(path, kHistoryLimitBytes * 2)->size(); });
  time_step("  the bytes: one ReadFile", runs, [&] { return read_with_readfile(path).size(); });
  time_step("  the bytes: 1 MB blocks, one buffer", runs, [&] {
    std::size_t bytes = 0;
    read_file_end_in_blocks(path, kHistoryReadBytes, 1024 * 1024,
                            [&bytes](const FilePiece& piece) { bytes += piece.bytes.size(); });
    return bytes;
  });
  time_step("  parse_history (from the bytes in memory)", runs,
            [&] { return parse_history(text).size(); });
  time_step("    the UTF-8 check of the whole text", runs,
            [&] { return static_cast<std::size_t>(is_valid_utf8(text)); });
  time_step("    cutting the lines at their line feeds", runs, [&] {
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++lines;
    return lines;
  });
  time_step("    the time field of every line", runs, [&] {
    std::size_t read = 0;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      read += parse_iso_time(std::string_view(text).substr(at, 25)).has_value();
    }
    return read;
  });
  time_step("    the entries' heap blocks (copy and free)", runs, [&] {
    const std::vector<HistoryEntry> copy = entries;
    return copy.size();
  });
  time_step("      a fresh block as large, touched and freed", runs, [&] {
    const std::size_t bytes = entries.size() * sizeof(HistoryEntry);
    char* block = static_cast<char*>(std::malloc(bytes));
    for (std::size_t at = 0; at < bytes; at += 4096) block[at] = 1;
    const std::size_t touched = static_cast<std::size_t>(block[bytes / 2]);
    std::free(block);
    return touched;
  });
  time_step("      the watched devices' heap blocks alone", runs, [&] {
    std::vector<std::vector<WatchedEntry>> watched;
    watched.reserve(entries.size());
    for (const HistoryEntry& entry : entries) watched.push_back(entry.watched);
    return watched.size();
  });
  time_step("7-day charts and summary (week_chart_data)", runs, [&] {
    std::size_t total = 0;
    bench::week_chart_data(entries, [&](const auto&) { ++total; });
    return total;
  });
  std::filesystem::remove(path);
  return 0;
}
