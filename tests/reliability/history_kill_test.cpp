// The history appended to while the process dies: a child process appends numbered lines as
// fast as it can (with a small size limit, so that the older half is dropped now and then)
// and is killed (SIGKILL) after a random moment. Whenever it died, the file reads as the
// newest lines without a hole, the last finished one among them, and the next append lands
// on a line of its own.

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "history/history_file.h"
#include "persist/temp_folder.h"

namespace kestrin {
namespace {

using test::read_bytes;
using test::TempFolder;

struct Progress {
  std::atomic<long> started{0};
  std::atomic<long> finished{0};
};

HistoryEntry numbered(long n) {
  HistoryEntry e;
  e.time = 1797462309 + n;
  e.offset_minutes = -480;
  e.g5 = {4, -95, 12.5, -11, "n41", "411"};
  e.g4 = {2, -110, 3, -12, "b66 and b2", "310463"};
  e.devices = n;
  e.watched = {{"02:00:00:00:a0:02", -63, false}, {"02:00:00:00:a0:03", {}, true}};
  e.warnings = {"Caf\xC3\xA9 \"Tablet\" dropped off the Wi-Fi."};
  return e;
}

int rounds() {
  const char* wanted = std::getenv("KESTRIN_KILL_ROUNDS");  // more by hand
  return wanted ? std::atoi(wanted) : 200;
}

TEST(HistoryKill, AKilledAppendLosesNoFinishedLine) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin history.csv";
  const std::uint64_t limit = 64 * 1024;  // rotates every few hundred lines
  void* shared =
      ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Progress* progress = new (shared) Progress;

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 20000);
  long next = 0;  // the number of the next line
  int torn = 0;
  const int total = rounds();
  for (int round = 0; round < total; ++round) {
    progress->started = next;
    progress->finished = next;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      for (long n = next;; ++n) {
        progress->started = n + 1;
        append_history(path, numbered(n), limit);
        progress->finished = n + 1;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const long started = progress->started;
    const long finished = progress->finished;

    const std::string text = read_bytes(path);
    torn += !text.empty() && !text.ends_with('\n');
    const std::vector<HistoryEntry> entries = parse_history(text);
    if (entries.empty()) {
      ASSERT_EQ(finished, 0) << round;  // only before the first line was whole
      continue;
    }
    // The newest lines, in order, without a hole, ending with the last finished line or the
    // one under way.
    const long last = *entries.back().devices;
    ASSERT_TRUE(last == finished - 1 || last == started - 1) << round << ": " << last;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(entries[i], numbered(last - static_cast<long>(entries.size() - 1 - i)))
          << round << ": line " << i << " of " << entries.size() << " is number "
          << *entries[i].devices << ", the last " << last;
    }
    ASSERT_LE(text.size(), limit + 4096) << round;
    next = last + 1;
  }
  // The test's own append after the last kill reads back whole.
  ASSERT_EQ(append_history(path, numbered(next), limit), std::nullopt);
  EXPECT_EQ(parse_history(read_bytes(path)).back(), numbered(next));
  RecordProperty("torn_lines_seen", torn);
  ::munmap(shared, sizeof(Progress));
}

}  // namespace
}  // namespace kestrin
