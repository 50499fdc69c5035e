#include "history/internet_outages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

using enum InternetState;

constexpr std::int64_t kStart = 1'781'000'000;

std::vector<HistoryEntry> checks(const std::vector<std::pair<int, InternetState>>& minutes) {
  std::vector<HistoryEntry> entries;
  for (const auto& [minute, state] : minutes) {
    HistoryEntry entry;
    entry.time = kStart + minute * 60;
    entry.internet = state;
    entries.push_back(entry);
  }
  return entries;
}

TEST(InternetOutages, SpansAndTheSummaryLine) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, InternetState>> checks;
    std::vector<std::pair<int, int>> spans;  // minutes
    std::optional<std::string> summary;
  };
  const Case cases[] = {
      {"the check was off", {{0, unknown}, {1, unknown}}, {}, std::nullopt},
      {"no checks", {}, {}, std::nullopt},
      {"never out", {{0, up}, {1, unknown}, {2, up}}, {}, "Internet: never out."},
      {"one outage, unknown checks inside",
       {{0, up}, {1, out}, {2, unknown}, {3, out}, {48, up}},
       {{1, 48}},
       "Internet: out 1 time, 47 minutes in all."},
      {"three outages, the last still going",
       {{0, out}, {1, up}, {5, out}, {6, out}, {30, up}, {40, out}, {42, out}},
       {{0, 1}, {5, 30}, {40, 42}},
       "Internet: out 3 times, 28 minutes in all."},
      {"a short one counts a minute",
       {{0, out}, {0, up}},
       {{0, 0}},
       "Internet: out 1 time, 1 minute in all."},
  };
  for (const Case& c : cases) {
    const std::vector<HistoryEntry> entries = checks(c.checks);
    std::vector<OutageSpan> expected;
    for (const auto& [from, to] : c.spans)
      expected.push_back({kStart + from * 60, kStart + to * 60});
    EXPECT_EQ(internet_outages(entries), expected) << c.what;
    EXPECT_EQ(internet_summary(entries), c.summary) << c.what;
  }
}

}  // namespace
}  // namespace kestrin
