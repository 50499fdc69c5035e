/*
 * Tests the rules that turn single checks into notices, and the parsers of their settings. The
 * outage and weak signal tests play a list of steps through one watch object, which carries the
 * running spell from check to check, so the order of the steps is part of each case. Every step
 * states the notice expected at that moment, and an empty one means the rules must stay silent.
 * Times are passed in as seconds, so no test waits or reads a real clock.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "internet/internet_rules.h"
#include "internet/internet_settings.h"

namespace kestrin {

// GoogleTest finds this through the namespace of the argument's type, so it stays outside the
// unnamed namespace below. With it a failed comparison shows the notice as readable text.
inline void PrintTo(const InternetNotice& notice, std::ostream* out) {
  *out << (notice.good ? "good: " : "bad: ") << notice.text;
}

namespace {

using enum InternetState;

// One true verdict is enough for up, even after a false one; out needs at least one verdict and
// none true. No verdicts at all give unknown, which is written as a blank column.
TEST(InternetState, UpOutOrUnknownPerCheck) {
  struct Case {
    std::vector<bool> verdicts;
    InternetState state;
    std::string_view column;
  };
  const Case cases[] = {
      {{}, unknown, ""},     {{true}, up, "up"},           {{false, true}, up, "up"},
      {{false}, out, "out"}, {{false, false}, out, "out"},
  };
  for (const Case& c : cases) {
    const InternetState state = internet_state(c.verdicts);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(internet_column(state), c.column);
    EXPECT_EQ(internet_state_of_column(c.column), state);
  }
  // The column is matched by exact case, and text that is not recognised reads as unknown, so a
  // damaged value never counts as an outage.
  EXPECT_EQ(internet_state_of_column("UP"), unknown);
  EXPECT_EQ(internet_state_of_column("garbage"), unknown);
}

// One check of a sequence: its state, its time in minutes, and what it must say.
struct Step {
  InternetState state;
  int minute;
  // The time as the notices quote it. It is given separately from the minute, so a step can set
  // the two apart when the clock jumps.
  std::string clock;
  std::optional<InternetNotice> notice;
  // What internet_out_text gives after this check: it appears with the warning, not with the first
  // out check, and goes when the internet is back.
  std::optional<std::string> out_text;
};

InternetNotice bad(std::string text) { return {std::move(text), false}; }
InternetNotice good(std::string text) { return {std::move(text), true}; }

void play_outage(const std::vector<Step>& steps, std::uint32_t warn_after,
                 std::int64_t start = 1'700'000'000) {
  // One watch for the whole list, and a fresh one for each call, so the cases in a test do not
  // affect each other.
  OutageWatch watch;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    // This call updates the watch, so it must come before internet_out_text reads it for the same
    // step.
    EXPECT_EQ(watch_outage(watch, s.state, start + s.minute * 60, s.clock, warn_after), s.notice)
        << "step " << i;
    EXPECT_EQ(internet_out_text(watch), s.out_text) << "step " << i;
  }
}

// The first outage begins at minute 1, so with a limit of 3 the warning is due at minute 4, and
// the return at minute 48 reports 48 - 1 = 47 minutes. An unknown check after the warning leaves
// the outage text standing.
TEST(Outage, WarnsOnceAfterTheSetMinutesAndSaysWhenItIsBack) {
  const std::string since = "internet out since 3:00 PM";
  play_outage(
      {
          {up, 0, "2:59 PM", {}, {}},
          {out, 1, "3:00 PM", {}, {}},
          {out, 2, "3:01 PM", {}, {}},
          {unknown, 3, "3:02 PM", {}, {}},  // the box did not answer: neither counts nor ends it
          {out, 4, "3:03 PM",
           bad("Your T-Mobile box has signal, but the internet isn't answering (since 3:00 PM)."),
           since},
          {out, 5, "3:04 PM", {}, since},
          {unknown, 6, "3:05 PM", {}, since},
          {up, 48, "3:47 PM", good("The internet is back (it was out for 47 minutes)."), {}},
          {up, 49, "3:48 PM", {}, {}},
          // A later outage is a new one, told again.
          {out, 50, "3:49 PM", {}, {}},
          {out, 53, "3:52 PM",
           bad("Your T-Mobile box has signal, but the internet isn't answering (since 3:49 PM)."),
           "internet out since 3:49 PM"},
          {up, 54, "3:53 PM", good("The internet is back (it was out for 4 minutes)."), {}},
      },
      3);
}

// With the clock set back from minute 60 to 0, the count restarts at 0 and the warning comes at
// minute 3; counted from 60 it would wait until 63. The quoted time stays that of the first out
// check. A long gap does not end an outage here, unlike in internet_outages, so minute 0 to 601 is
// reported as 601 minutes.
TEST(Outage, ShortOutagesAndOddClocks) {
  // Back before the warning: nothing at all.
  play_outage(
      {{out, 0, "3:00 PM", {}, {}}, {out, 2, "3:02 PM", {}, {}}, {up, 3, "3:03 PM", {}, {}}}, 3);
  // One minute: warned at once after a minute; back after less than one whole minute says 1.
  play_outage(
      {{out, 0, "3:00 PM", {}, {}},
       {out, 1, "3:01 PM",
        bad("Your T-Mobile box has signal, but the internet isn't answering (since 3:00 PM)."),
        "internet out since 3:00 PM"},
       {up, 1, "3:01 PM", good("The internet is back (it was out for 1 minute)."), {}}},
      1);
  // The clock set back by an hour during an outage: the span starts again, not an hour later.
  play_outage(
      {{out, 60, "3:00 PM", {}, {}},
       {out, 0, "2:01 PM", {}, {}},
       {out, 3, "2:04 PM",
        bad("Your T-Mobile box has signal, but the internet isn't answering (since 3:00 PM)."),
        "internet out since 3:00 PM"},
       // Set back once more before the span began: still at least a minute.
       {up, -5, "1:56 PM", good("The internet is back (it was out for 1 minute)."), {}}},
      3);
  // A PC that slept through the outage: the minutes are the minutes.
  play_outage(
      {{out, 0, "3:00 PM", {}, {}},
       {out, 600, "1:00 AM",
        bad("Your T-Mobile box has signal, but the internet isn't answering (since 3:00 PM)."),
        "internet out since 3:00 PM"},
       {up, 601, "1:01 AM", good("The internet is back (it was out for 601 minutes)."), {}}},
      3);
}

SignalReading reading(std::optional<double> bars_5g, std::optional<double> bars_4g) {
  SignalReading r;
  r.lines = {"5G", "4G"};
  // Zero bars and missing bars both give false here; only the figures below keep them apart.
  r.has_5g = bars_5g.has_value() && *bars_5g > 0;
  r.has_4g = bars_4g.has_value() && *bars_4g > 0;
  r.figures_5g.bars = bars_5g;
  r.figures_4g.bars = bars_4g;
  return r;
}

// Nothing and 0 must stay distinct: watch_weak_signal ignores a check with nothing, but takes 0 as
// a lost signal that ends the spell.
TEST(WeakSignal, BetterBarsOfAReading) {
  EXPECT_EQ(better_bars(reading(1, 3)), 3.0);
  EXPECT_EQ(better_bars(reading(2.5, 0)), 2.5);
  EXPECT_EQ(better_bars(reading(0, 0)), 0.0);
  SignalReading failed;
  failed.lines = {"T-Mobile signal: couldn't be read from your box."};
  EXPECT_EQ(better_bars(failed), std::nullopt);
  SignalReading odd = reading(2, 0);
  odd.figures_5g.bars = std::numeric_limits<double>::infinity();
  EXPECT_EQ(better_bars(odd), 0.0);  // the 4G half still says none; the 5G half says nothing usable
  odd.figures_5g.bars = std::nullopt;
  // The 4G figure still holds 0 bars, but without has_4g that 0 no longer counts, so the result is
  // nothing instead of 0.
  odd.has_4g = std::nullopt;
  EXPECT_EQ(better_bars(odd), std::nullopt);
}

struct WeakStep {
  std::optional<double> bars;  // nothing: the box did not answer
  int minute;
  std::optional<InternetNotice> notice;
};

// The setting holds the bars limit first and the minutes second. Bars below the limit are weak and
// bars equal to it are good: with {2, 10}, 1.5 is weak and 2 is not.
void play_weak(const std::vector<WeakStep>& steps, WeakSignalSetting setting) {
  WeakSignalWatch watch;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const WeakStep& s = steps[i];
    EXPECT_EQ(watch_weak_signal(watch, s.bars, 1'700'000'000 + s.minute * 60, setting), s.notice)
        << "step " << i;
  }
}

// After a warning it takes two good checks to close the spell. The weak check at minute 13 cancels
// the good one at 12, while the unanswered one at 15 does not part 14 from 16. The second warning
// quotes the bars of the check that triggers it, 1, not the 1.5 that began the spell.
TEST(WeakSignal, WarnsAfterALongWeakSpellAndWhenGoodTwiceInARow) {
  play_weak(
      {
          {1, 0, {}},
          {1, 5, {}},
          {{}, 7, {}},  // unreachable: neither counts nor resets
          {1, 10, bad("Your T-Mobile box's signal has been weak (1 bars) for 10 minutes.")},
          {1, 11, {}},
          {3, 12, {}},  // one good check is not enough
          {1, 13, {}},
          {2, 14, {}},
          {{}, 15, {}},
          {2, 16, good("Your T-Mobile box's signal is good again (2 bars).")},
          {2, 17, {}},
          // A later weak spell warns again.
          {1.5, 20, {}},
          {1, 30, bad("Your T-Mobile box's signal has been weak (1 bars) for 10 minutes.")},
      },
      {2, 10});
}

// Before a warning, one good check or one of 0 bars is enough to start over: the spell then runs
// from minute 6, so minute 15 is only 9 minutes in and 16 is the tenth. With the clock set back to
// 0, the warning comes at 10 instead of 70.
TEST(WeakSignal, ALostSignalOrAGoodCheckEndsTheSpell) {
  play_weak({{1, 0, {}},
             {0, 5, {}},
             {1, 6, {}},
             {1, 15, {}},
             {1, 16, bad("Your T-Mobile box's signal has been weak (1 bars) for 10 minutes.")}},
            {2, 10});
  play_weak({{1, 0, {}},
             {2, 5, {}},
             {1, 6, {}},
             {1, 15, {}},
             {1, 16, bad("Your T-Mobile box's signal has been weak (1 bars) for 10 minutes.")}},
            {2, 10});
  play_weak({{4, 0, {}}, {4, 60, {}}}, {2, 10});
  // One minute, said singular; bars as the rows write them.
  play_weak({{2.5, 0, {}},
             {2.5, 1, bad("Your T-Mobile box's signal has been weak (2.5 bars) for 1 minute.")}},
            {3, 1});
  // A clock set back restarts the spell instead of holding the warning back.
  play_weak({{1, 60, {}},
             {1, 0, {}},
             {1, 9, {}},
             {1, 10, bad("Your T-Mobile box's signal has been weak (1 bars) for 10 minutes.")}},
            {2, 10});
}

TEST(InternetSettings, WholeNumbersInTheirRangesOrAReason) {
  struct Case {
    // The parsers share this signature, so one table can drive them all.
    Result<std::uint32_t> (*parse)(std::string_view);
    std::string text;
    // Empty means the text must be refused, and then the refusal is compared.
    std::optional<std::uint32_t> value;
    std::string refusal;
  };
  const std::string warn_refusal = "Type the minutes as a whole number from 1 to 60.";
  const std::string bars_refusal = "Type the bars as a whole number from 1 to 5.";
  const std::string weak_refusal = "Type the minutes as a whole number from 1 to 1440.";
  const std::string restart_refusal = "Type the minutes as a whole number from 5 to 1440.";
  // Spaces around the number, a plus sign and leading zeros are accepted, so "0015" is 15. Each
  // setting has one refusal text whatever the reason, including a number too large for 32 bits.
  const Case cases[] = {
      {parse_internet_warn_after, "3", 3, ""},
      {parse_internet_warn_after, " +60 ", 60, ""},
      {parse_internet_warn_after, "0", {}, warn_refusal},
      {parse_internet_warn_after, "61", {}, warn_refusal},
      {parse_internet_warn_after, "", {}, warn_refusal},
      {parse_internet_warn_after, "-3", {}, warn_refusal},
      {parse_internet_warn_after, "3.5", {}, warn_refusal},
      {parse_internet_warn_after, "99999999999999999999999", {}, warn_refusal},
      {parse_weak_signal_bars, "1", 1, ""},
      {parse_weak_signal_bars, "5", 5, ""},
      {parse_weak_signal_bars, "6", {}, bars_refusal},
      {parse_weak_signal_bars, "two", {}, bars_refusal},
      {parse_weak_signal_minutes, "1440", 1440, ""},
      {parse_weak_signal_minutes, "1441", {}, weak_refusal},
      {parse_restart_after_offline, "5", 5, ""},
      {parse_restart_after_offline, "4", {}, restart_refusal},
      {parse_restart_after_offline, "0015", 15, ""},
  };
  for (const Case& c : cases) {
    const Result<std::uint32_t> value = c.parse(c.text);
    if (c.value) {
      // ASSERT leaves the test on failure, so the value is not read from a failed result; the
      // remaining rows are then skipped.
      ASSERT_TRUE(value.ok()) << c.text;
      EXPECT_EQ(*value, *c.value) << c.text;
    } else {
      ASSERT_FALSE(value.ok()) << c.text;
      EXPECT_EQ(value.message(), c.refusal) << c.text;
    }
  }
}

}  // namespace
}  // namespace kestrin
