// Restarting the box after a long internet outage: the count over checks, the settings that
// turn it off, and every guard, as tables of checks.

#include "autorestart/offline_restart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

using enum InternetState;

// A fixed UTC second that every moment here is built on. The guard test adds 15 * 60 to it to get
// the same wall time as `minute(15).utc`, so changing one without the other moves its kept
// restarts.
constexpr std::int64_t kStart = 1'781'000'000;

// `wall_shift` seconds: the wall clock was set by that much; the steady clock goes on.
Moment minute(int m, std::int64_t wall_shift = 0) {
  // Only utc takes the shift. With m = 15 and wall_shift = -3600, utc is kStart - 2700 while tick
  // is still 900.
  Moment moment;
  moment.utc = kStart + m * 60 + wall_shift;
  moment.tick = m * 60;
  return moment;
}

// The values go in by position, so they follow the member order of SignalReading. The default up
// time of 86400 s is one day, long enough not to trip the just_up guard, which 600 s does.
SignalReading answered(std::optional<double> up_time = 86400) {
  return {{"T-Mobile 5G signal: 3 bars", "T-Mobile 4G signal: none"}, true, false, up_time};
}

// The box answered with neither 5G nor 4G.
SignalReading without_signal() {
  SignalReading reading{{"T-Mobile 5G signal: none", "T-Mobile 4G signal: none"}, false, false};
  // The same up time as in answered(), so that a row using this reading differs in its signal and
  // not in how long the box has been up.
  reading.up_time = 86400;
  reading.signal_object = true;
  return reading;
}

// One call of decide_offline_restart(). The defaults mean an untouched wall clock and a box with a
// signal, so a row spells out only what departs from that.
struct Check {
  int minute;
  InternetState internet;
  // Counted from the original clock, not from the check before. A row whose clock was set back
  // once therefore repeats -3600 in its later checks.
  std::int64_t wall_shift = 0;
  bool signal = true;
};

struct Case {
  const char* name;
  std::vector<Check> checks;
  bool due;  // at the last check
};

TEST(OfflineRestart, CountsTheOutageOverTheChecksThatAsked) {
  Settings settings;
  settings.internet_check = true;
  settings.restart_after_offline = 15;
  // The stored password has to be there, because a default RestartSituation is held back with
  // no_password.
  const RestartSituation clear{.password_stored = true};
  // The minutes are chosen around the limit of 15. With the internet back at 10 the count restarts
  // at 11, and 25 - 11 = 14 is one short. The gap from 0 to 20 is longer than 15, so the count
  // restarts at 20: minute 34 gives 14 and isn't due, minute 35 gives 15 and is. With the signal
  // lost at 0 the count starts at 10, and minute 20 gives only 10.
  const Case cases[] = {
      {"out for the set minutes", {{0, out}, {10, out}, {15, out}}, true},
      {"one minute short", {{0, out}, {14, out}}, false},
      {"unknown checks neither count nor end it",
       {{0, out}, {5, unknown}, {10, unknown}, {15, out}},
       true},
      {"the internet back in between", {{0, out}, {10, up}, {11, out}, {25, out}}, false},
      {"back at the last check", {{0, out}, {15, up}}, false},
      {"unknown at the last check", {{0, out}, {20, unknown}}, false},
      {"a wall clock set back changes nothing",
       {{0, out}, {10, out, -3600}, {15, out, -3600}},
       true},
      {"a wall clock set forward changes nothing", {{0, out}, {14, out, 3600}}, false},
      {"a gap longer than the set minutes (the PC slept) starts it afresh",
       {{0, out}, {20, out}, {34, out}},
       false},
      {"after such a gap, the set minutes", {{0, out}, {20, out}, {35, out}}, true},
      // The lost signal has its own restart; without a signal the internet cannot be up.
      {"checks of a box without 5G and 4G neither count nor end it",
       {{0, out}, {5, out, 0, false}, {10, out, 0, false}, {15, out}},
       true},
      {"a box without 5G and 4G at the last check", {{0, out}, {15, out, 0, false}}, false},
      {"an outage that starts with the signal lost counts from the signal's return",
       {{0, out, 0, false}, {10, out}, {20, out}},
       false},
  };
  for (const Case& c : cases) {
    // The memory carries the count from one check to the next, so it lives as long as a row's
    // checks and no longer. Shared between rows, it would let one outage run on into the next
    // case.
    OfflineRestartMemory memory;
    RestartDecision decision;
    for (const Check& check : c.checks) {
      // Each check overwrites the decision before it, so a row speaks only for its last check.
      decision = decide_offline_restart(memory, minute(check.minute, check.wall_shift), settings,
                                        {}, check.signal ? answered() : without_signal(),
                                        check.internet, clear);
    }
    EXPECT_EQ(decision.restart(), c.due) << c.name;
    EXPECT_EQ(decision.cause.has_value(), c.due) << c.name;
    if (c.due) {
      EXPECT_EQ(decision.cause, RestartCause::internet_out) << c.name;
      // Every due row ends exactly 15 counted minutes after its count began, the one after the gap
      // included (35 - 20), so one text fits them all.
      EXPECT_EQ(decision.why, "internet out for 15 minutes") << c.name;
      EXPECT_EQ(restarted_text(decision.why),
                "Kestrin restarted your T-Mobile box (internet out for 15 minutes).");
    }
  }
}

// A gap longer than the set minutes normally starts the count afresh, and here each gap (10
// minutes) is longer than the 5 set. With `every` at 600 s such a gap is just the usual distance
// between checks, so it has to count, or this setting could never lead to a restart.
TEST(OfflineRestart, ChecksTenMinutesApartRestartAfterFiveMinutesOut) {
  Settings settings;
  settings.internet_check = true;
  settings.restart_after_offline = 5;
  settings.every = 600;
  const RestartSituation clear{.password_stored = true};
  OfflineRestartMemory memory;
  RestartDecision decision =
      decide_offline_restart(memory, minute(0), settings, {}, answered(), out, clear);
  EXPECT_FALSE(decision.restart());
  decision = decide_offline_restart(memory, minute(10), settings, {}, answered(), out, clear);
  EXPECT_TRUE(decision.restart());
}

TEST(OfflineRestart, OnlyWhileTheInternetCheckAndTheSettingAreOn) {
  const RestartSituation clear{.password_stored = true};
  struct Setting {
    bool internet_check;
    std::optional<std::uint32_t> minutes;
    bool due;
  };
  const Setting settings_cases[] = {
      {true, 5, true}, {false, 5, false}, {true, std::nullopt, false}};
  for (const Setting& s : settings_cases) {
    Settings settings;
    settings.internet_check = s.internet_check;
    settings.restart_after_offline = s.minutes;
    OfflineRestartMemory memory;
    // This decision is dropped on purpose: the call is there to start the count in the memory.
    decide_offline_restart(memory, minute(0), settings, {}, answered(), out, clear);
    const RestartDecision decision =
        decide_offline_restart(memory, minute(5), settings, {}, answered(), out, clear);
    EXPECT_EQ(decision.restart(), s.due) << s.internet_check;
  }
  // Turned off in the middle of an outage, and on again: the count starts afresh.
  Settings settings;
  settings.internet_check = true;
  settings.restart_after_offline = 5;
  OfflineRestartMemory memory;
  decide_offline_restart(memory, minute(0), settings, {}, answered(), out, clear);
  settings.internet_check = false;
  // An unknown check alone would leave the count running, as the table of outages shows, so it is
  // the switched-off setting that clears it here.
  decide_offline_restart(memory, minute(2), settings, {}, answered(), unknown, clear);
  settings.internet_check = true;
  decide_offline_restart(memory, minute(3), settings, {}, answered(), out, clear);
  // The count began again at minute 3, so minute 7 gives 4 of the 5 minutes. Counted from minute 0
  // it would be 7 and a restart would be due.
  EXPECT_FALSE(
      decide_offline_restart(memory, minute(7), settings, {}, answered(), out, clear).cause);
  // 8 - 3 = 5, the set minutes exactly, which is enough.
  EXPECT_TRUE(
      decide_offline_restart(memory, minute(8), settings, {}, answered(), out, clear).restart());
  // After the request the outage is counted afresh.
  note_offline_restart_request(memory);
  // Without the note, 9 - 3 = 6 minutes would call for a second restart right after the first.
  EXPECT_FALSE(
      decide_offline_restart(memory, minute(9), settings, {}, answered(), out, clear).cause);
}

TEST(OfflineRestart, EveryGuardHoldsItBackWithTheSameTexts) {
  Settings settings;
  settings.internet_check = true;
  settings.restart_after_offline = 15;
  // The wall time of the second check below, from which the ages of the kept restarts are
  // measured.
  const std::int64_t now = kStart + 15 * 60;
  struct GuardCase {
    RestartSituation situation;
    std::vector<std::int64_t> restarts;
    std::optional<double> up_time;
    std::optional<RestartGuard> guard;
  };
  // The first row is clear, and each later row changes one thing in it, so the guard named can
  // only come from that. In the too_many row the newest restart is 8 hours old, which keeps
  // too_soon out of the way, while a restart one hour old trips it.
  const GuardCase cases[] = {
      {{.password_stored = true}, {}, 86400, std::nullopt},
      {{}, {}, 86400, RestartGuard::no_password},
      {{.password_stored = true, .password_refused = true},
       {},
       86400,
       RestartGuard::password_refused},
      {{.password_stored = true, .sign_in_locked = true}, {}, 86400, RestartGuard::sign_in_locked},
      {{.password_stored = true}, {now - 3600}, 86400, RestartGuard::too_soon},
      // A restart kept for a time after now (the clock was set back since) counts as now.
      {{.password_stored = true}, {now + 7200}, 86400, RestartGuard::too_soon},
      {{.password_stored = true},
       {now - 23 * 3600, now - 16 * 3600, now - 8 * 3600},
       86400,
       RestartGuard::too_many},
      {{.password_stored = true}, {}, 600, RestartGuard::just_up},
      {{.password_stored = true, .settings_busy = true}, {}, 86400, RestartGuard::settings_busy},
      {{.password_stored = true, .settings_open = true}, {}, 86400, RestartGuard::settings_open},
      {{.password_stored = true, .settings_unsaved = true},
       {},
       86400,
       RestartGuard::settings_unsaved},
  };
  for (const GuardCase& c : cases) {
    std::vector<Moment> restarts;
    for (const std::int64_t utc : c.restarts) {
      // Only utc is filled in and tick keeps its default, so the rows differ by wall time alone.
      Moment kept;
      kept.utc = utc;
      restarts.push_back(kept);
    }
    OfflineRestartMemory memory;
    decide_offline_restart(memory, minute(0), settings, restarts, answered(c.up_time), out,
                           c.situation);
    const RestartDecision decision = decide_offline_restart(memory, minute(15), settings, restarts,
                                                            answered(c.up_time), out, c.situation);
    // A guard holds the restart back but leaves the cause standing. The held-back text needs both,
    // the cause for its brackets and the guard for its reason.
    ASSERT_EQ(decision.cause, RestartCause::internet_out);
    EXPECT_EQ(decision.held_by, c.guard);
    if (c.guard) {
      EXPECT_EQ(held_back_text(decision.why, *c.guard),
                "Kestrin didn't restart your T-Mobile box (internet out for 15 minutes) because " +
                    guard_reason(*c.guard) + ".");
    }
  }
}

}  // namespace
}  // namespace kestrin
