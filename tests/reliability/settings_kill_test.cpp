// Settings saved while the process dies: a child process saves two settings in turn as
// fast as it can and is killed (SIGKILL) after a random moment. Whenever it died, the file
// holds the whole text of the last save that finished or of the one under way, never an
// empty or half file.

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "persist/settings.h"
#include "persist/temp_folder.h"

namespace kestrin {
namespace {

using test::read_bytes;
using test::TempFolder;

// How far the child got, in memory it shares with the test.
struct Progress {
  std::atomic<long> started{0};   // saves begun
  std::atomic<long> finished{0};  // saves returned
};

// Two settings that differ everywhere; the second makes a longer file (a few kilobytes),
// so that a kill often lands inside the write.
Settings first_settings() {
  Settings s;
  s.router = "10.0.0.1";
  s.weaker_than = -80;
  s.every = 30;
  s.warn_gone = false;
  s.watch = {"aa:bb:cc:dd:ee:01"};
  s.names = {{"aa:bb:cc:dd:ee:01", "Laptop"}};
  return s;
}

Settings second_settings() {
  Settings s;
  s.router = "gateway.home.arpa";
  s.sound_bad = "C:\\Users\\Someone\\Music\\Kestrin\\bad news.wav";
  for (int i = 0; i < 60; ++i) {
    const std::string mac = "02:00:00:00:b0:" + std::to_string(10 + i);
    s.watch.push_back(mac);
    s.names.push_back(
        {mac, "Device number " + std::to_string(i) + " in the house, named at length"});
  }
  return s;
}

int rounds() {
  const char* wanted = std::getenv("KESTRIN_KILL_ROUNDS");  // more by hand
  return wanted ? std::atoi(wanted) : 300;
}

TEST(SettingsKill, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  const Settings settings[] = {first_settings(), second_settings()};
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(save_settings(settings[i], path), std::nullopt);
    texts[i] = read_bytes(path);
  }
  int on_disk = 1;  // the settings the file holds now

  void* shared =
      ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Progress* progress = new (shared) Progress;

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 20000);
  int interrupted = 0;
  long saves = 0;
  const int total = rounds();
  for (int round = 0; round < total; ++round) {
    progress->started = 0;
    progress->finished = 0;
    // The child's n-th save (from 0) writes settings[(first + n) % 2], the other one first.
    const int first = 1 - on_disk;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      for (long n = 0;; ++n) {
        progress->started = n + 1;
        save_settings(settings[(first + n) % 2], path);
        progress->finished = n + 1;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const long started = progress->started;
    const long finished = progress->finished;
    saves += finished;
    const int done = finished == 0 ? on_disk : static_cast<int>((first + finished - 1) % 2);
    const int under_way = started > 0 ? static_cast<int>((first + started - 1) % 2) : done;
    const bool cut_short = started > finished;
    interrupted += cut_short;

    const std::string bytes = read_bytes(path);
    const bool whole_done = bytes == texts[done];
    const bool whole_under_way = cut_short && bytes == texts[under_way];
    ASSERT_TRUE(whole_done || whole_under_way)
        << "round " << round << ": " << started << " saves begun, " << finished
        << " finished; the file holds " << bytes.size() << " bytes:\n"
        << bytes;
    on_disk = whole_done ? done : under_way;
    ASSERT_EQ(load_settings(path), settings[on_disk]);
  }
  std::printf("%d kills, %d of them in the middle of a save (%ld saves finished); nothing lost\n",
              total, interrupted, saves);
  RecordProperty("interrupted_saves", interrupted);
  ::munmap(shared, sizeof(Progress));

  // The temporary file a killed save may leave is taken up by the next save.
  ASSERT_EQ(save_settings(settings[0], path), std::nullopt);
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::filesystem::path>{"Kestrin settings.txt"});
}

}  // namespace
}  // namespace kestrin
