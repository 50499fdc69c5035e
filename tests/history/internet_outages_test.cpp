/*
 * Turns made-up histories of internet checks into outages and tests the result. Each table row
 * lists checks as pairs of minute and state; checks() makes timed entries of them, and the same
 * entries go to both internet_outages and internet_summary, so spans and sentence are tested on
 * the same data. The rows show what ends an outage: an up check, a pause, a clock set back, or
 * checks of an answering box that did not ask.
 */
#include "history/internet_outages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

using enum InternetState;

constexpr std::int64_t kStart = 1'781'000'000;

// The checks at the minutes given; with `every_minute` the minutes between them hold checks
// that did not ask (the box not answering, or with `check_off` the box answering while the
// internet check was off), so that only the listed ones say anything.
std::vector<HistoryEntry> checks(const std::vector<std::pair<int, InternetState>>& minutes,
                                 bool every_minute = true, bool check_off = false) {
  std::vector<HistoryEntry> entries;
  for (const auto& [minute, state] : minutes) {
    HistoryEntry entry;
    // The first listed check has nothing before it to fill from, and entries.back() below needs an
    // entry to exist.
    if (every_minute && !entries.empty()) {
      HistoryEntry between;
      if (check_off) between.g5 = {3, -95, 10, -10, "n41", "411"};
      // Fills strictly between two listed checks: minutes 3 and 48 get entries at 4 to 47. A
      // minute equal to or before the last one gets none, so repeated times and clocks set back
      // stay as listed.
      for (std::int64_t t = entries.back().time + 60; t < kStart + minute * 60; t += 60) {
        between.time = t;
        entries.push_back(between);
      }
    }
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
    // Nothing when no check found the internet up or out, which differs from the sentence for
    // never out.
    std::optional<std::string> summary;
    // In the rows with false, a jump of 2 minutes keeps an outage open and one of 56 minutes ends
    // it.
    bool every_minute = true;  // false: the jumps between the checks are pauses
    bool check_off = false;    // the checks between asked nothing of an answering box
  };
  // The sentence raises the total, not each span, to at least a minute: three outages give 1 + 25
  // + 2 = 28, while four spans of no length give 1, not 4. An outage still going is closed at its
  // last out check, as at minute 42.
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
      {"one check found it out, and the same second another found it up",
       {{0, up}, {1, out}, {1, up}, {2, up}},
       {{1, 1}},
       "Internet: out 1 time, 1 minute in all."},
      {"one check found it out, the last one",
       {{0, up}, {1, up}, {2, out}},
       {{2, 2}},
       "Internet: out 1 time, 1 minute in all."},
      {"a pause in the checks ends it at its last check found out",
       {{0, up}, {1, out}, {2, out}, {4, out}, {60, up}},
       {{1, 4}},
       "Internet: out 1 time, 3 minutes in all.",
       false},
      {"out again after the pause is another outage",
       {{0, out}, {1, out}, {2, out}, {600, out}, {601, out}, {602, up}},
       {{0, 2}, {600, 602}},
       "Internet: out 2 times, 4 minutes in all.",
       false},
      {"a clock set back ends it: the earlier times are another run",
       {{10, out}, {11, out}, {12, out}, {5, out}, {6, up}, {7, up}},
       {{10, 12}, {5, 6}},
       "Internet: out 2 times, 3 minutes in all.",
       false},
      {"out and up at every other check: never more minutes than the time itself",
       {{0, out}, {0, up}, {1, out}, {1, up}, {2, out}, {2, up}, {3, out}, {3, up}},
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
       "Internet: out 4 times, 1 minute in all."},
      {"a clock set back onto an up check does not end an outage twice",
       {{10, out}, {11, up}, {12, up}, {9, up}, {10, up}},
       {{10, 11}},
       "Internet: out 1 time, 1 minute in all.",
       false},
      {"the internet check turned off ends it at its last check found out",
       {{0, up}, {1, out}, {2, out}, {4000, up}},
       {{1, 2}},
       "Internet: out 1 time, 1 minute in all.",
       true,
       true},
      {"turned off and on again while still out: two outages",
       {{0, out}, {1, out}, {300, out}, {301, out}, {302, up}},
       {{0, 1}, {300, 302}},
       "Internet: out 2 times, 3 minutes in all.",
       true,
       true},
  };
  for (const Case& c : cases) {
    const std::vector<HistoryEntry> entries = checks(c.checks, c.every_minute, c.check_off);
    std::vector<OutageSpan> expected;
    // Uses the same base as checks(), so {1, 48} becomes kStart + 60 to kStart + 2880.
    for (const auto& [from, to] : c.spans)
      expected.push_back({kStart + from * 60, kStart + to * 60});
    EXPECT_EQ(internet_outages(entries), expected) << c.what;
    EXPECT_EQ(internet_summary(entries), c.summary) << c.what;
  }
}

}  // namespace
}  // namespace kestrin
