#include "history/history_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// The window draws both technologies from one pass: the same columns as one chart at a time,
// with gaps, pauses, ranges cutting the checks and no room at all.
TEST(HistoryView, BothTechnologiesInOnePassMatchOneChartEach) {
  const std::vector<HistoryEntry> small = small_history();
  std::vector<HistoryEntry> paused = small;
  for (std::size_t i = 4; i < paused.size(); ++i) paused[i].time += 3600;
  std::vector<HistoryEntry> week = test::generated_history({kMidnight, 7 * 86400, 60, -480});
  week.erase(week.begin() + 3000, week.begin() + 3100);  // the PC slept
  const struct {
    std::span<const HistoryEntry> entries;
    TimeRange range;
    int columns;
  } cases[] = {
      {small, {kMidnight, kMidnight + 7 * 60 - 1}, 7},
      {small, {kMidnight, kMidnight + 7 * 60 - 1}, 2},
      {std::span(small).subspan(3), {kMidnight + 120, kMidnight + 300}, 5},
      {paused, {kMidnight, kMidnight + 2 * 3600}, 60},
      {small, {kMidnight, kMidnight + 600}, 0},
      {small, {kMidnight + 600, kMidnight}, 10},
      {week, {kMidnight - 7 * 86400, kMidnight}, 1000},
      {week, {kMidnight - 86400, kMidnight - 3600}, 333},
  };
  for (const auto& c : cases) {
    for (const Figure figure : {Figure::rsrp, Figure::sinr}) {
      const TechnologyCharts both = technology_charts(c.entries, c.range, c.columns, figure);
      for (const auto& [technology, got] :
           {std::pair{Technology::g5, &both.g5}, std::pair{Technology::g4, &both.g4}}) {
        const std::vector<ChartColumn> one =
            chart_columns(c.entries, c.range, c.columns, technology, figure);
        ASSERT_EQ(got->size(), one.size());
        int drawn = 0;
        for (std::size_t i = 0; i < one.size(); ++i) {
          const ChartColumn& a = (*got)[i];
          const ChartColumn& b = one[i];
          EXPECT_TRUE(a.has == b.has && a.joined == b.joined && a.low == b.low &&
                      a.high == b.high && a.mean == b.mean && a.count == b.count)
              << c.columns << " columns, column " << i;
          drawn += a.has;
        }
        if (c.columns >= 7 && c.range.start < c.range.end && c.entries.size() > 100) {
          EXPECT_GT(drawn, c.columns / 2);
        }
      }
    }
  }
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
                         "Kitchen tablet: 0 weak-signal warnings, 5 dropped-off warnings.\n"
                         "Internet: out 2 times, 47 minutes in all.\n"),
            std::string::npos)
      << summary;
}

// Whatever figures reach the charts (a file written by hand, an older version), the axis
// is finite and has a bounded number of steps, and no column holds a figure no box measures.
TEST(HistoryView, ChartsFromExtremeFigures) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double extremes[] = {inf, -inf, nan, 1e308, -1e308, 2147483647, -2147483648.0};
  for (const Figure figure : {Figure::rsrp, Figure::sinr}) {
    for (const bool with_good : {false, true}) {
      std::vector<HistoryEntry> entries;
      for (std::size_t i = 0; i < std::size(extremes); ++i) {
        HistoryEntry e;
        e.time = kMidnight + static_cast<std::int64_t>(i) * 60;
        e.g5 = with(extremes[i], extremes[i]);
        e.g4 = with(-extremes[i], -extremes[i]);
        entries.push_back(e);
      }
      if (with_good) entries.back().g4 = with(-95, 12);
      const ValueAxis axis = value_axis(entries, figure);
      EXPECT_TRUE(std::isfinite(axis.low) && std::isfinite(axis.high) && std::isfinite(axis.step));
      EXPECT_GT(axis.step, 0);
      EXPECT_GE(axis.steps, 2);
      EXPECT_LE(axis.steps, kMostAxisSteps);
      EXPECT_DOUBLE_EQ(axis.low + axis.steps * axis.step, axis.high);
      const double good = figure == Figure::rsrp ? -95 : 12;
      if (with_good) {
        EXPECT_TRUE(axis.low <= good && good <= axis.high);
      }
      for (const Technology t : {Technology::g5, Technology::g4}) {
        for (const ChartColumn& c :
             chart_columns(entries, {kMidnight, kMidnight + 600}, 50, t, figure)) {
          if (!c.has) continue;
          EXPECT_TRUE(with_good && t == Technology::g4);
          EXPECT_EQ(c.mean, good);
        }
      }
    }
  }
  // The widest spread a box can give stays within the steps too.
  std::vector<HistoryEntry> wide(2);
  wide[0].g5 = with(-160, -30);
  wide[1].g5 = with(-30, 60);
  wide[1].time = 60;
  for (const Figure figure : {Figure::rsrp, Figure::sinr}) {
    const ValueAxis axis = value_axis(wide, figure);
    EXPECT_LE(axis.steps, kMostAxisSteps);
    EXPECT_LE(axis.low, figure == Figure::rsrp ? -160 : -30);
    EXPECT_GE(axis.high, figure == Figure::rsrp ? -30 : 60);
  }
}

// A 10-minute loss of 5G between two checks of one column of the 7-day chart parts the line
// there; the next columns join on again.
TEST(HistoryView, AShortLossInsideOneColumnBreaksTheLine) {
  const TimeRange week{kMidnight - 7 * 86400, kMidnight};
  const int columns = 756;  // some 13 minutes each
  std::vector<HistoryEntry> entries;
  for (std::int64_t t = week.start; t <= week.end; t += 60) {
    HistoryEntry e;
    e.time = t;
    e.g5 = with(-90, 10);
    e.g4 = with(-100, 5);
    entries.push_back(e);
  }
  const auto column_of = [&](std::int64_t t) {
    return static_cast<int>((t - week.start) * columns / (week.end - week.start));
  };
  const int lossy = 400;
  std::vector<std::size_t> inside;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (column_of(entries[i].time) == lossy) inside.push_back(i);
  }
  ASSERT_GE(inside.size(), 12u);
  for (std::size_t k = 1; k <= 10; ++k) entries[inside[k]].g5 = none();
  const std::vector<ChartColumn> g5 =
      chart_columns(entries, week, columns, Technology::g5, Figure::rsrp);
  EXPECT_TRUE(g5[lossy].has);
  EXPECT_TRUE(g5[lossy].joined);
  EXPECT_FALSE(g5[lossy + 1].joined);
  EXPECT_TRUE(g5[lossy + 2].joined);
  // The same with a failed check in place of the loss.
  for (std::size_t k = 1; k <= 10; ++k) {
    entries[inside[k]].g4 = {};
    entries[inside[k]].failure = "Your T-Mobile box couldn't be reached.";
  }
  EXPECT_FALSE(
      chart_columns(entries, week, columns, Technology::g4, Figure::sinr)[lossy + 1].joined);
  EXPECT_TRUE(chart_columns(entries, week, columns, Technology::g4, Figure::sinr)[lossy].joined);
}

// Pacific time in 2026: daylight saving time from March 8, 10:00 UTC to November 1, 9:00 UTC.
int pacific(std::int64_t t) { return t >= 1772964000 && t < 1793523600 ? -420 : -480; }

TEST(HistoryView, TicksAcrossBothDaylightSavingChanges) {
  const auto ticks_of = [](const std::vector<TimeTick>& ticks) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const TimeTick& t : ticks) out.emplace_back(t.time, t.label);
    return out;
  };
  const std::int64_t hour = 3600;
  // March 8: midnight is 8:00 UTC, 3 AM (2 AM is skipped) 10:00 UTC, then every 3 hours.
  const std::int64_t march8 = 1772928000;  // 2026-03-08T00:00:00Z
  EXPECT_EQ(
      ticks_of(time_ticks({march8 + 8 * hour, march8 + 32 * hour}, HistorySpan::day, pacific)),
      (std::vector<std::pair<std::int64_t, std::string>>{{march8 + 10 * hour, "3 AM"},
                                                         {march8 + 13 * hour, "6 AM"},
                                                         {march8 + 16 * hour, "9 AM"},
                                                         {march8 + 19 * hour, "12 PM"},
                                                         {march8 + 22 * hour, "3 PM"},
                                                         {march8 + 25 * hour, "6 PM"},
                                                         {march8 + 28 * hour, "9 PM"},
                                                         {march8 + 31 * hour, "Mon"}}));
  // November 1: midnight is 7:00 UTC, 3 AM 11:00 UTC after the clocks went back.
  const std::int64_t november1 = 1793491200;  // 2026-11-01T00:00:00Z
  EXPECT_EQ(ticks_of(time_ticks({november1 + 7 * hour, november1 + 31 * hour}, HistorySpan::day,
                                pacific)),
            (std::vector<std::pair<std::int64_t, std::string>>{{november1 + 7 * hour, "Sun"},
                                                               {november1 + 11 * hour, "3 AM"},
                                                               {november1 + 14 * hour, "6 AM"},
                                                               {november1 + 17 * hour, "9 AM"},
                                                               {november1 + 20 * hour, "12 PM"},
                                                               {november1 + 23 * hour, "3 PM"},
                                                               {november1 + 26 * hour, "6 PM"},
                                                               {november1 + 29 * hour, "9 PM"}}));
  // The hour met twice has its ticks both times; the week's midnights are local ones.
  const std::vector<TimeTick> twice =
      time_ticks({november1 + 8 * hour + 1, november1 + 10 * hour}, HistorySpan::hour, pacific);
  ASSERT_EQ(twice.size(), 12u);
  EXPECT_EQ(twice[0].label, "1:10 AM");
  EXPECT_EQ(twice[6].label, "1:10 AM");
  EXPECT_EQ(twice[6].time - twice[0].time, hour);
  const std::vector<TimeTick> week =
      time_ticks({november1 - 3 * 86400, november1 + 4 * 86400}, HistorySpan::week, pacific);
  ASSERT_FALSE(week.empty());
  for (const TimeTick& t : week) EXPECT_EQ((t.time + pacific(t.time) * 60) % 86400, 0) << t.label;
}

// Shares of time: each check stands for the time until the next, a failed one for unknown
// time; a long pause of the program counts for nothing.
TEST(HistoryView, SharesOfTimeWithUnreachableSpans) {
  std::vector<HistoryEntry> entries;
  const auto add = [&](std::int64_t t, std::optional<TechnologyEntry> g5) {
    HistoryEntry e;
    e.time = kMidnight + t;
    if (g5) {
      e.g5 = *g5;
      e.g4 = none();
    } else {
      e.failure = "Your T-Mobile box couldn't be reached.";
    }
    entries.push_back(e);
  };
  // 50 checks a minute apart: 5G at all but 1, the box unreachable for 2 (4%).
  for (int i = 0; i < 50; ++i)
    add(i * 60, i == 10 || i == 11 ? std::nullopt
                : i == 20          ? std::optional(none())
                                   : std::optional(with(-90, 9)));
  std::string text = summary_text(entries, HistorySpan::hour, {});
  EXPECT_NE(text.find("5G: a signal 94% of the time, 4% unknown;"), std::string::npos) << text;
  EXPECT_NE(text.find("4G: no signal."), std::string::npos) << text;
  // Nine hours away (the PC slept) after one more check with 5G: the pause is no time at all.
  add(9 * 3600, with(-95, 8));
  for (int i = 1; i < 50; ++i) add(9 * 3600 + i * 60, none());
  text = summary_text(entries, HistorySpan::day, {});
  EXPECT_NE(text.find("5G: a signal 47% of the time, 2% unknown;"), std::string::npos) << text;
  // A signal seen once in a long day is "under 1%", never "0%".
  entries.clear();
  for (int i = 0; i < 300; ++i)
    add(i * 60, i == 7 ? std::optional(with(-90, 9)) : std::optional(none()));
  text = summary_text(entries, HistorySpan::day, {});
  EXPECT_NE(text.find("5G: a signal under 1% of the time; RSRP min -90"), std::string::npos)
      << text;
}

// Warnings counted per device by MAC, from the watched column: whatever the box called the
// device at each warning, and a name with " | " in it.
TEST(HistoryView, CountsPerDeviceByMac) {
  const std::int32_t kSignals[] = {-60, -75, -76, -68, -66, -80, 0, -50, 0, -72};
  std::vector<HistoryEntry> entries;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    HistoryEntry e;
    e.time = kMidnight + static_cast<std::int64_t>(i) * 60;
    e.g5 = with(-90, 10);
    e.g4 = none();
    WatchedEntry phone{kPhone, kSignals[i], false};
    if (kSignals[i] == 0) phone = {kPhone, {}, i == 6};  // gone, then a check that could not tell
    e.watched = {phone, {kTablet, -50, false}};
    const std::string name = i % 2 ? "Mia | phone" : "No name (aa:bb:cc:dd:ee:01)";
    e.warnings = {name + "'s Wi-Fi signal is weak (-75).", name + " dropped off the Wi-Fi."};
    entries.push_back(e);
  }
  const std::string text =
      summary_text(entries, HistorySpan::hour, {{kPhone, "Mia | phone"}}, -70, true);
  // Weak at -75, fine again only at -66 (3 dB above), weak at -80, gone, back, weak at -72.
  EXPECT_NE(text.find("\nMia | phone: 3 weak-signal warnings, 1 dropped-off warning.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\naa:bb:cc:dd:ee:02: 0 weak-signal warnings, 0 dropped-off warnings.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("No name"), std::string::npos) << text;
  // Dropping off is no warning when that warning is off.
  EXPECT_NE(summary_text(entries, HistorySpan::hour, {{kPhone, "Phone"}}, -70, false)
                .find("\nPhone: 3 weak-signal warnings, 0 dropped-off warnings.\n"),
            std::string::npos);

  // A device the box lists without a signal (on a cable) is back: dropping off again warns
  // again. A check whose list failed tells nothing.
  std::vector<HistoryEntry> wired;
  for (const int listed : {1, 0, 1, -1, 0}) {  // connected, gone, unknown
    HistoryEntry e;
    e.time = kMidnight + static_cast<std::int64_t>(wired.size()) * 60;
    if (listed >= 0) e.devices = 3;
    e.watched = {{kTablet, {}, listed == 0}};
    wired.push_back(e);
  }
  EXPECT_NE(summary_text(wired, HistorySpan::hour, {{kTablet, "Printer"}}, -70, true)
                .find("\nPrinter: 0 weak-signal warnings, 2 dropped-off warnings.\n"),
            std::string::npos);
  wired[2].devices.reset();  // the list failed in between: still gone, one warning
  EXPECT_NE(summary_text(wired, HistorySpan::hour, {{kTablet, "Printer"}}, -70, true)
                .find("\nPrinter: 0 weak-signal warnings, 1 dropped-off warning.\n"),
            std::string::npos);
}

// Two hours of checks a minute apart: the internet out over minutes 10 to 19, 50 to 54 and
// from 100 on (still out at the last check); the box unreachable over 60 to 64.
TEST(HistoryView, OutagesMarkedWithinTheRangeAndCountedInTheSummary) {
  std::vector<HistoryEntry> entries;
  for (int minute = 0; minute < 120; ++minute) {
    HistoryEntry e;
    e.time = kMidnight + minute * 60;
    e.g5 = with(-95, 10);
    const bool out =
        (minute >= 10 && minute < 20) || (minute >= 50 && minute < 55) || minute >= 100;
    e.internet = out ? InternetState::out : InternetState::up;
    if (minute >= 60 && minute < 65) {
      e.g5 = {};
      e.internet = InternetState::unknown;
    }
    entries.push_back(e);
  }
  const auto at = [](double minute) {
    return kMidnight + static_cast<std::int64_t>(std::lround(minute * 60));
  };
  struct Case {
    const char* what;
    double from, to;                               // minutes of the range
    std::vector<std::pair<double, double>> spans;  // minutes
    std::string words;
    std::string summary_line;  // the summary's last line
  };
  const Case cases[] = {
      {"all of it",
       0,
       119,
       {{10, 20}, {50, 55}, {100, 119}},
       "Internet out 3 times.",
       "Internet: out 3 times, 34 minutes in all."},
      {"begun before the range: marked from its start",
       14.5,
       119,
       {{14.5, 20}, {50, 55}, {100, 119}},
       "Internet out 3 times.",
       "Internet: out 3 times, 29 minutes in all."},
      {"ended at the range's first check: nothing of it",
       19.5,
       56,
       {{50, 55}},
       "Internet out once.",
       "Internet: out 1 time, 5 minutes in all."},
      {"the range ends between its last check out and the first up",
       0,
       54.5,
       {{10, 20}, {50, 54}},
       "Internet out 2 times.",
       "Internet: out 2 times, 14 minutes in all."},
      {"still going where the range ends",
       90,
       110.5,
       {{100, 110}},
       "Internet out once.",
       "Internet: out 1 time, 10 minutes in all."},
      {"one check out in the range",
       99.5,
       100.5,
       {{100, 100}},
       "Internet out once.",
       "Internet: out 1 time, 1 minute in all."},
      {"only checks that did not ask", 59.5, 64.5, {}, "", "4G: no reading."},
      {"never out", 20, 49, {}, "Internet never out.", "Internet: never out."},
      {"after the history", 200, 300, {}, "", "No checks in the last hour."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TimeRange range{at(c.from), at(c.to)};
    std::vector<OutageSpan> expected;
    for (const auto& [from, to] : c.spans) expected.push_back({at(from), at(to)});
    EXPECT_EQ(outage_spans(entries, range), expected);
    EXPECT_EQ(outage_words(entries, range), c.words);
    const std::string summary = summary_text(entries_in(entries, range), HistorySpan::hour, {});
    EXPECT_TRUE(summary.ends_with(c.summary_line + "\n")) << summary;
  }
}

// An outage going before the range is marked from the range's start only when nothing in
// between broke it off: not a pause in the checks, not the internet check turned off (the box
// answering and nothing asked), also where those fall inside the range before its first check
// that asked.
TEST(HistoryView, OutageBeforeTheRangeBrokenOffOnTheWay) {
  enum Kind { out, off, unreachable };
  struct Run {
    int from, to;  // minutes, a check a minute
    Kind kind;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
    double from, to;  // minutes of the range
    std::vector<std::pair<double, double>> spans;
  };
  const Case cases[] = {
      {"box unreachable between: still going",
       {{0, 9, out}, {10, 29, unreachable}, {30, 39, out}},
       19.5,
       39,
       {{19.5, 39}}},
      {"the check off between, in the range",
       {{0, 9, out}, {10, 29, off}, {30, 39, out}},
       19.5,
       39,
       {{30, 39}}},
      {"the check off just before the range",
       {{0, 9, out}, {10, 29, off}, {30, 39, out}},
       29.5,
       39,
       {{30, 39}}},
      {"a pause in the range before its first check that asked",
       {{0, 9, out}, {10, 10, unreachable}, {190, 200, out}},
       9.5,
       200,
       {{190, 200}}},
  };
  const auto at = [](double minute) {
    return kMidnight + static_cast<std::int64_t>(std::lround(minute * 60));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HistoryEntry> entries;
    for (const Run& run : c.runs) {
      for (int minute = run.from; minute <= run.to; ++minute) {
        HistoryEntry e;
        e.time = kMidnight + minute * 60;
        if (run.kind != unreachable) e.g5 = with(-95, 10);
        if (run.kind == out) e.internet = InternetState::out;
        entries.push_back(e);
      }
    }
    std::vector<OutageSpan> expected;
    for (const auto& [from, to] : c.spans) expected.push_back({at(from), at(to)});
    EXPECT_EQ(outage_spans(entries, {at(c.from), at(c.to)}), expected);
  }
}
}  // namespace
}  // namespace kestrin
