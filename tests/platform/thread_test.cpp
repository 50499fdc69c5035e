// A thread that gives its unused stack back goes on working: what its frames hold stays, and
// it can use that stack again. On Windows the pages given back also leave the working set.

#include "platform/thread.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#endif

namespace kestrin {
namespace {

constexpr std::size_t kDeep = 256 * 1024;

// Fills a large frame below the caller's with a pattern and reads it back: the stack there
// is usable. noinline keeps the frame where the test expects it.
[[gnu::noinline]] std::uint64_t use_stack(std::uint8_t seed, std::uintptr_t* lowest) {
  std::array<volatile std::uint8_t, kDeep> block;
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(seed + i);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < block.size(); ++i) sum += block[i];
  *lowest = reinterpret_cast<std::uintptr_t>(&block[0]);
  return sum;
}

std::uint64_t expected_sum(std::uint8_t seed) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kDeep; ++i) sum += static_cast<std::uint8_t>(seed + i);
  return sum;
}

#ifdef _WIN32
// Whether the page at `address` is in the process's working set (resident).
bool resident(std::uintptr_t address) {
  PSAPI_WORKING_SET_EX_INFORMATION info{};
  info.VirtualAddress = reinterpret_cast<void*>(address);
  if (!K32QueryWorkingSetEx(GetCurrentProcess(), &info, sizeof(info))) return true;
  return info.VirtualAttributes.Valid != 0;
}
#endif

TEST(ReleaseUnusedStack, TheThreadKeepsItsFramesAndUsesItsStackAgain) {
  for (int round = 0; round < 3; ++round) {
    std::uint64_t first = 0, again = 0;
    std::array<std::uint64_t, 64> kept{};
    bool kept_intact = true;
    bool left_working_set = true;
    std::thread([&] {
      // A frame of the thread's own, above the point where the stack is given back.
      std::array<volatile std::uint64_t, 64> mine;
      for (std::size_t i = 0; i < mine.size(); ++i) mine[i] = i * 0x9E3779B97F4A7C15ull;
      std::uintptr_t lowest = 0;
      first = use_stack(7, &lowest);
      release_unused_stack();
#ifdef _WIN32
      // The deep frame's lowest pages lie far below the margin the call keeps.
      left_working_set = !resident(lowest) && !resident(lowest + 64 * 1024);
#endif
      for (std::size_t i = 0; i < mine.size(); ++i) {
        kept[i] = mine[i];
        kept_intact = kept_intact && mine[i] == i * 0x9E3779B97F4A7C15ull;
      }
      again = use_stack(11, &lowest);
      release_unused_stack();  // twice in a row does no harm
    }).join();
    EXPECT_EQ(first, expected_sum(7));
    EXPECT_EQ(again, expected_sum(11));
    EXPECT_TRUE(kept_intact) << kept[1];
    EXPECT_TRUE(left_working_set);
  }
}

}  // namespace
}  // namespace kestrin
