#include "history/history_view.h"

#include <gtest/gtest.h>

#include "support/history_samples.h"

namespace kestrin {
namespace {

constexpr std::int64_t kMidnight = 1797379200;  // 2026-12-16T00:00:00Z, a Wednesday
const std::string kPhone = "aa:bb:cc:dd:ee:01";
const std::string kTablet = "aa:bb:cc:dd:ee:02";

TechnologyEntry with(double rsrp, double sinr) { return {3, rsrp, sinr, -10, "n41", "411"}; }
TechnologyEntry none() { return {0, {}, {}, {}, "", ""}; }

// Seven checks a minute apart: 5G lost twice around a failed check, a weak phone, a tablet
// and a renamed TV that dropped off.
std::vector<HistoryEntry> small_history() {
  struct Row {
    std::optional<TechnologyEntry> g5, g4;
    std::int32_t phone;
    bool tablet_gone;
    std::vector<std::string> warnings;
  };
  const Row rows[] = {
      {with(-90, 10), with(-100, 5), -60, false, {}},
      {with(-94, 14), with(-102, 7), -62, false, {}},
      {{}, {}, 0, false, {}},
      {none(),
       with(-104, 3),
       -75,
       false,
       {"Your T-Mobile box lost its 5G signal.", "Phone's Wi-Fi signal is weak (-75)."}},
      {with(-100, 2),
       with(-98, 9),
       -66,
       false,
       {"Your T-Mobile box has its 5G signal back (3 bars)."}},
      {none(),
       with(-101, 6),
       -64,
       true,
       {"Your T-Mobile box lost its 5G signal.", "Tablet dropped off the Wi-Fi.",
        "Old TV dropped off the Wi-Fi."}},
      {with(-92, 12),
       with(-99, 8),
       -61,
       true,
       {"Your T-Mobile box has its 5G signal back (3 bars)."}},
  };
  std::vector<HistoryEntry> entries;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    HistoryEntry e;
    e.time = kMidnight + static_cast<std::int64_t>(i) * 60;
    const Row& r = rows[i];
    if (!r.g5) {
      e.failure = "Your T-Mobile box at 192.168.12.1 couldn't be reached (connection refused).";
      e.watched = {{kPhone, {}, false}, {kTablet, {}, false}};
    } else {
      e.g5 = *r.g5;
      e.g4 = *r.g4;
      e.devices = 5;
      e.watched = {{kPhone, r.phone, false},
                   {kTablet, r.tablet_gone ? std::nullopt : std::optional(-50), r.tablet_gone}};
    }
    e.warnings = r.warnings;
    entries.push_back(std::move(e));
  }
  return entries;
}

TEST(HistoryView, SummaryOfASmallHistory) {
  const std::vector<HistoryEntry> entries = small_history();
  const std::map<std::string, std::string> labels = {{kPhone, "Phone"}, {kTablet, "Tablet"}};
  EXPECT_EQ(
      summary_text(entries, HistorySpan::hour, labels),
      "7 checks in the last hour, from Wed Dec 16, 12:00 AM to Wed Dec 16, 12:06 AM (1 failed).\n"
      "5G: a signal 57% of the time, 14% unknown; RSRP min -100 / median -93 / max -90 dBm; "
      "SINR min 2 / median 11 / max 14 dB; lost 2 times.\n"
      "4G: a signal 86% of the time, 14% unknown; RSRP min -104 / median -100.5 / max -98 dBm; "
      "SINR min 3 / median 6.5 / max 9 dB; never lost.\n"
      "Phone: 1 weak-signal warning, 0 dropped-off warnings.\n"
      "Tablet: 0 weak-signal warnings, 1 dropped-off warning.\n");
  // Without names the MACs stand in; an empty range says so.
  const std::string unnamed = summary_text(std::span(entries).subspan(0, 1), HistorySpan::day, {});
  EXPECT_NE(unnamed.find("\naa:bb:cc:dd:ee:01: 0 weak-signal warnings, 0 dropped-off warnings.\n"),
            std::string::npos)
      << unnamed;
  EXPECT_NE(unnamed.find("5G: a signal 100% of the time; RSRP min -90 / median -90 / max -90 dBm;"),
            std::string::npos)
      << unnamed;
  EXPECT_EQ(summary_text({}, HistorySpan::week, labels), "No checks in the last 7 days.\n");
}

TEST(HistoryView, ChartColumnsBreakAtGaps) {
  const std::vector<HistoryEntry> entries = small_history();
  const TimeRange range{kMidnight, kMidnight + 7 * 60 - 1};
  const std::vector<ChartColumn> g5 =
      chart_columns(entries, range, 7, Technology::g5, Figure::rsrp);
  ASSERT_EQ(g5.size(), 7u);
  const bool has[] = {true, true, false, false, true, false, true};
  const bool joined[] = {false, true, false, false, false, false, false};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(g5[i].has, has[i]) << i;
    EXPECT_EQ(g5[i].joined, joined[i]) << i;
  }
  EXPECT_EQ(g5[1].low, -94);
  // The checks of one column give its lowest and highest value; a failed check among them
  // parts the line from the next column.
  const std::vector<ChartColumn> g4 =
      chart_columns(entries, range, 2, Technology::g4, Figure::sinr);
  EXPECT_TRUE(g4[0].has);
  EXPECT_EQ(g4[0].low, 3);
  EXPECT_EQ(g4[0].high, 7);
  EXPECT_FALSE(g4[1].joined);
  EXPECT_TRUE(
      chart_columns(std::span(entries).subspan(3), range, 2, Technology::g4, Figure::sinr)[1]
          .joined);
  EXPECT_EQ(chart_columns(entries, range, 7, Technology::g4, Figure::sinr)[3].joined, false);
  // A long pause of the program is a gap too.
  std::vector<HistoryEntry> paused(entries.begin(), entries.begin() + 2);
  paused.push_back(paused.back());
  paused.back().time += 3600;
  const std::vector<ChartColumn> late =
      chart_columns(paused, {kMidnight, kMidnight + 3 * 3600}, 3, Technology::g5, Figure::rsrp);
  EXPECT_TRUE(late[0].has);
  EXPECT_TRUE(late[1].has);
  EXPECT_FALSE(late[1].joined);
  EXPECT_EQ(warning_times(entries), (std::vector<std::int64_t>{kMidnight + 180, kMidnight + 240,
                                                               kMidnight + 300, kMidnight + 360}));
  EXPECT_EQ(figure_bounds(entries, Figure::rsrp), (std::pair{-104.0, -90.0}));
}

TEST(HistoryView, RangesReadingsAndTimeLabels) {
  const std::vector<HistoryEntry> entries = small_history();
  const std::span<const HistoryEntry> middle =
      entries_in(entries, {kMidnight + 60, kMidnight + 180});
  ASSERT_EQ(middle.size(), 3u);
  EXPECT_EQ(middle.front().time, kMidnight + 60);
  EXPECT_EQ(entry_near(entries, kMidnight + 89), &entries[1]);
  EXPECT_EQ(entry_near(entries, kMidnight + 91), &entries[2]);
  EXPECT_EQ(entry_near(entries, kMidnight - 500), &entries[0]);

  EXPECT_EQ(reading_text(entries[0]),
            "Wed Dec 16, 12:00 AM: 5G 3 bars, RSRP -90, SINR 10, band n41, tower 411; "
            "4G 3 bars, RSRP -100, SINR 5, band n41, tower 411");
  EXPECT_EQ(reading_text(entries[2]),
            "Wed Dec 16, 12:02 AM: Your T-Mobile box at 192.168.12.1 couldn't be reached "
            "(connection refused).");
  EXPECT_EQ(reading_text(entries[3]).substr(0, 29), "Wed Dec 16, 12:03 AM: 5G none");

  auto labels = [](const std::vector<TimeTick>& ticks) {
    std::vector<std::string> out;
    for (const TimeTick& t : ticks) out.push_back(t.label);
    return out;
  };
  EXPECT_EQ(labels(time_ticks({kMidnight + 30, kMidnight + 3630}, HistorySpan::hour, 0)),
            (std::vector<std::string>{"12:10 AM", "12:20 AM", "12:30 AM", "12:40 AM", "12:50 AM",
                                      "1:00 AM"}));
  // Pacific time: the day before, 4 PM, and on by three hours.
  EXPECT_EQ(
      labels(time_ticks({kMidnight, kMidnight + 86400}, HistorySpan::day, -480)),
      (std::vector<std::string>{"6 PM", "9 PM", "Wed", "3 AM", "6 AM", "9 AM", "12 PM", "3 PM"}));
  EXPECT_EQ(labels(time_ticks({kMidnight - 6 * 86400, kMidnight + 86400}, HistorySpan::week, -480)),
            (std::vector<std::string>{"Thu 10", "Fri 11", "Sat 12", "Sun 13", "Mon 14", "Tue 15",
                                      "Wed 16"}));
}

TEST(HistoryView, AGeneratedWeekSurvivesTheFile) {
  const std::vector<HistoryEntry> week = test::generated_history({kMidnight, 7 * 86400, 60, -480});
  ASSERT_EQ(week.size(), 7u * 1440);
  EXPECT_EQ(parse_history(history_text(week)), week);
  const std::string summary =
      summary_text(week, HistorySpan::week,
                   {{"02:00:00:00:a0:02", "Mia's phone"}, {"02:00:00:00:a0:03", "Kitchen tablet"}});
  EXPECT_NE(summary.find("(65 failed)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("lost 4 times"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\nMia's phone: 10 weak-signal warnings, 0 dropped-off warnings.\n"
                         "Kitchen tablet: 0 weak-signal warnings, 5 dropped-off warnings.\n"),
            std::string::npos)
      << summary;
}

}  // namespace
}  // namespace kestrin
