// Restarting the box by itself: every rule of the decision, the guards, the confirmation,
// driven through sequences of checks with their times and readings.

#include "autorestart/auto_restart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "box_simulator.h"
#include "gateway/sign_in.h"
#include "persist/temp_folder.h"
#include "watch/check_cycle.h"

namespace kestrin {
namespace {

// A local wall-clock moment and the offset of local time from UTC at that moment. The
// steady clock reads the same seconds as UTC unless a case moves one of them alone.
Moment at(int year, int month, int day, int hour, int minute, int utc_offset_minutes = 0) {
  Moment m;
  m.date = {year, month, day};
  m.minute_of_day = hour * 60 + minute;
  m.utc = days_from_civil(m.date) * 86400 + (m.minute_of_day - utc_offset_minutes) * 60;
  m.tick = m.utc;
  return m;
}
Moment plus_seconds(Moment m, std::int64_t seconds) {  // same offset
  const std::int64_t wall_seconds =
      (days_from_civil(m.date) * 1440 + m.minute_of_day) * 60 + (m.utc % 60) + seconds;
  m.date = civil_from_days(wall_seconds / 86400);
  m.minute_of_day = static_cast<int>(wall_seconds % 86400 / 60);
  m.utc += seconds;
  m.tick += seconds;
  return m;
}
Moment plus_minutes(Moment m, int minutes) { return plus_seconds(m, std::int64_t{minutes} * 60); }

// The kept restart times on the wall clock of the cases (UTC).
std::vector<Moment> kept(const Settings& settings) {
  std::vector<Moment> moments;
  for (const std::int64_t utc : settings.auto_restarts) {
    Moment m;
    m.utc = utc;
    m.date = civil_from_days(utc / 86400);
    m.minute_of_day = static_cast<int>(utc % 86400 / 60);
    moments.push_back(m);
  }
  return moments;
}

constexpr double kLongUp = 86400;

SignalReading with_5g(std::optional<double> up = kLongUp) {
  SignalReading r{{"T-Mobile 5G signal: 3 bars", "T-Mobile 4G signal: none"}, true, false, up};
  r.signal_object = true;
  return r;
}
SignalReading with_4g_only() {
  SignalReading r{{"T-Mobile 5G signal: none", "T-Mobile 4G signal: 2 bars"}, false, true, kLongUp};
  r.signal_object = true;
  return r;
}
SignalReading no_signal(std::optional<double> up = kLongUp) {
  SignalReading r{{"T-Mobile 5G signal: none", "T-Mobile 4G signal: none"}, false, false, up};
  r.signal_object = true;
  return r;
}
// A 200 answer of the box's gateway status with this body, as the program reads it.
SignalReading answer_of(std::string body) {
  return signal_from_answer(HttpReply{200, std::move(body)});
}
SignalReading unreachable() {
  return {{"T-Mobile signal: couldn't be read from your box."}, {}, {}};
}

constexpr RestartSituation kAllClear{.password_stored = true};

struct Check {
  Moment when;
  SignalReading reading;
};

struct SequenceCase {
  const char* name;
  std::optional<int> daily;
  std::optional<std::uint32_t> after_lost;
  std::vector<Check> checks;
  std::optional<RestartCause> cause;  // of the last check
  std::string why = "";
};

// Runs the checks in order and gives the last decision. A restart decided on the way is
// taken as sent, as the program does.
RestartDecision run(const SequenceCase& c, Settings& settings, RestartMemory& memory) {
  settings.restart_daily = c.daily;
  settings.restart_after_lost = c.after_lost;
  RestartDecision decision;
  for (std::size_t i = 0; i < c.checks.size(); ++i) {
    decision = decide_restart(memory, c.checks[i].when, settings, kept(settings),
                              c.checks[i].reading, kAllClear);
    if (i + 1 < c.checks.size() && decision.restart()) {
      add_auto_restart(settings, c.checks[i].when.utc);
      note_restart_request(memory, settings, decision, c.checks[i].when);
    }
  }
  return decision;
}

TEST(AutoRestart, WhenARestartIsDue) {
  const Moment t0 = at(2026, 6, 10, 9, 0);
  const auto m = [&](int minutes) { return plus_minutes(t0, minutes); };
  const Moment four = at(2026, 6, 10, 4, 0);
  const auto d = [&](int minutes) { return plus_minutes(four, minutes); };

  const SequenceCase cases[] = {
      // The loss of both signals, over readings.
      {"lost for 15 minutes",
       {},
       15u,
       {{m(0), no_signal()}, {m(5), no_signal()}, {m(10), no_signal()}, {m(15), no_signal()}},
       RestartCause::signal_lost,
       "no 5G or 4G signal for 15 minutes"},
      {"lost for 14 minutes", {}, 15u, {{m(0), no_signal()}, {m(14), no_signal()}}, {}},
      {"a single reading is no span", {}, 5u, {{m(0), no_signal()}}, {}},
      {"unreachable checks between the losses neither count nor reset",
       {},
       15u,
       {{m(0), no_signal()}, {m(5), unreachable()}, {m(10), unreachable()}, {m(15), no_signal()}},
       RestartCause::signal_lost,
       "no 5G or 4G signal for 15 minutes"},
      {"an unreachable check is no loss itself",
       {},
       15u,
       {{m(0), no_signal()}, {m(20), unreachable()}},
       {}},
      {"a reading with signal starts the count afresh",
       {},
       15u,
       {{m(0), no_signal()}, {m(5), with_5g()}, {m(10), no_signal()}, {m(20), no_signal()}},
       {}},
      {"4G alone is a signal", {}, 5u, {{m(0), with_4g_only()}, {m(30), with_4g_only()}}, {}},
      {"loss restart off", {}, {}, {{m(0), no_signal()}, {m(60), no_signal()}}, {}},
      {"one restart per loss: the count starts again after it",
       {},
       15u,
       {{m(0), no_signal()}, {m(15), no_signal()}, {m(20), no_signal()}, {m(29), no_signal()}},
       {}},
      // The daily time.
      {"the first check at the time",
       240,
       {},
       {{d(-1), with_5g()}, {d(0), with_5g()}},
       RestartCause::daily,
       "daily restart at 04:00"},
      {"the first check after the time",
       240,
       {},
       {{d(-30), with_5g()}, {d(29), with_5g()}},
       RestartCause::daily,
       "daily restart at 04:00"},
      {"a check before the time", 240, {}, {{d(-1), with_5g()}}, {}},
      {"once per day", 240, {}, {{d(0), with_5g()}, {d(1), with_5g()}}, {}},
      {"the next day again",
       240,
       {},
       {{d(0), with_5g()}, {d(1440), with_5g()}},
       RestartCause::daily,
       "daily restart at 04:00"},
      {"late the same morning: missed", 240, {}, {{d(kDailyWindowMinutes), with_5g()}}, {}},
      {"just inside the window",
       240,
       {},
       {{d(kDailyWindowMinutes - 1), with_5g()}},
       RestartCause::daily,
       "daily restart at 04:00"},
      {"an unreachable box waits for the next check", 240, {}, {{d(0), unreachable()}}, {}},
      {"and the next check that reads it restarts",
       240,
       {},
       {{d(0), unreachable()}, {d(1), with_5g()}},
       RestartCause::daily,
       "daily restart at 04:00"},
      {"across midnight",
       23 * 60 + 50,
       {},
       {{at(2026, 12, 31, 23, 45), with_5g()}, {at(2027, 1, 1, 0, 5), with_5g()}},
       RestartCause::daily,
       "daily restart at 23:50"},
      {"across midnight, once",
       23 * 60 + 50,
       {},
       {{at(2026, 12, 31, 23, 55), with_5g()}, {at(2027, 1, 1, 0, 5), with_5g()}},
       {}},
      // New York: 2:00 EST becomes 3:00 EDT on 8 March 2026; 2:00 EDT becomes 1:00 EST on
      // 1 November 2026.
      {"spring forward: 02:30 never shows, 03:00 is after it",
       150,
       {},
       {{at(2026, 3, 8, 1, 59, -300), with_5g()}, {at(2026, 3, 8, 3, 0, -240), with_5g()}},
       RestartCause::daily,
       "daily restart at 02:30"},
      {"fall back: 01:30 shows twice, the restart comes once",
       90,
       {},
       {{at(2026, 11, 1, 1, 30, -240), with_5g()}, {at(2026, 11, 1, 1, 30, -300), with_5g()}},
       {}},
      {"loss and daily at once: the loss is told",
       240,
       15u,
       {{d(-15), no_signal()}, {d(0), no_signal()}},
       RestartCause::signal_lost,
       "no 5G or 4G signal for 15 minutes"},
  };
  for (const SequenceCase& c : cases) {
    Settings settings;
    RestartMemory memory;
    const RestartDecision decision = run(c, settings, memory);
    EXPECT_EQ(decision.cause, c.cause) << c.name;
    EXPECT_EQ(decision.why, c.why) << c.name;
    if (c.cause) {
      EXPECT_EQ(decision.held_by, std::nullopt) << c.name;
    }
  }
}

// Only an answer with a "signal" object tells about the signal: any other 200 answer neither
// counts as a loss nor ends one.
TEST(AutoRestart, AnAnswerWithoutASignalObjectIsNoLoss) {
  const Moment t0 = at(2026, 6, 10, 9, 0);
  const char* shapes[] = {
      "{}",
      "null",
      "[]",
      "{\"result\":{\"error\":\"busy\",\"statusCode\":200}}",
      "{\"signal\":\"none\",\"time\":{\"upTime\":99999}}",
      "<html><body>Please log in</body></html>",
  };
  for (const char* body : shapes) {
    SCOPED_TRACE(body);
    const SignalReading odd = answer_of(body);
    EXPECT_EQ(signal_observation(odd), Observation::unknown);
    // An hour of them gets no restart.
    Settings settings;
    settings.restart_after_lost = 5;
    RestartMemory memory;
    for (int minute = 0; minute <= 60; minute += 1) {
      EXPECT_EQ(
          decide_restart(memory, plus_minutes(t0, minute), settings, {}, odd, kAllClear).cause,
          std::nullopt);
    }
    // Between two real losses they neither count nor reset.
    memory = {};
    decide_restart(memory, t0, settings, {}, no_signal(), kAllClear);
    decide_restart(memory, plus_minutes(t0, 2), settings, {}, odd, kAllClear);
    decide_restart(memory, plus_minutes(t0, 4), settings, {}, odd, kAllClear);
    EXPECT_EQ(
        decide_restart(memory, plus_minutes(t0, 5), settings, {}, no_signal(), kAllClear).cause,
        RestartCause::signal_lost);
  }
  // The box's own ways of saying "none" do count.
  EXPECT_EQ(signal_observation(answer_of("{\"signal\":{}}")), Observation::out);
  EXPECT_EQ(signal_observation(answer_of("{\"signal\":{\"5g\":{\"bars\":0},\"4g\":{}}}")),
            Observation::out);
  EXPECT_EQ(signal_observation(answer_of("{\"signal\":{\"4g\":{\"bars\":2}}}")), Observation::fine);
  EXPECT_EQ(signal_observation(unreachable()), Observation::unknown);
}

// Spans inside one run go by the steady clock; two readings further apart than the set
// minutes make no loss between them.
TEST(AutoRestart, TheLossGoesByTheSteadyClockAndNotAcrossAGap) {
  const Moment t0 = at(2026, 6, 10, 9, 0);
  const auto wall_set = [](Moment m, std::int64_t seconds) {  // the wall clock alone moves
    m.utc += seconds;
    const std::int64_t wall = days_from_civil(m.date) * 1440 + m.minute_of_day + seconds / 60;
    m.date = civil_from_days(wall / 1440);
    m.minute_of_day = static_cast<int>(wall % 1440);
    return m;
  };
  struct Case {
    const char* name;
    std::vector<Moment> losses;
    std::optional<RestartCause> cause;  // of the last
  };
  const Case cases[] = {
      {"asleep 20 minutes between two losses", {t0, plus_minutes(t0, 20)}, {}},
      {"and the loss starts again after it",
       {t0, plus_minutes(t0, 20), plus_minutes(t0, 30), plus_minutes(t0, 35)},
       RestartCause::signal_lost},
      {"readings exactly 15 minutes apart are no gap",
       {t0, plus_minutes(t0, 15)},
       RestartCause::signal_lost},
      {"the wall clock set back an hour does not shorten the loss",
       {t0, wall_set(plus_minutes(t0, 10), -3600), wall_set(plus_minutes(t0, 15), -3600)},
       RestartCause::signal_lost},
      {"the wall clock set forward a day does not make a loss",
       {t0, wall_set(plus_minutes(t0, 1), 86400)},
       {}},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.restart_after_lost = 15;
    RestartMemory memory;
    RestartDecision decision;
    for (const Moment& when : c.losses)
      decision = decide_restart(memory, when, settings, {}, no_signal(), kAllClear);
    EXPECT_EQ(decision.cause, c.cause) << c.name;
  }
}

// Checks made further apart than the set minutes continue the loss while they keep to their
// own period: a check every 10 minutes against 5 minutes restarts at the second loss.
TEST(AutoRestart, ChecksFurtherApartThanTheSetMinutesStillCount) {
  const Moment t0 = at(2026, 6, 10, 9, 0);
  struct Case {
    std::uint32_t every;
    std::vector<int> minutes;  // of the losses after t0
    std::optional<RestartCause> cause;
  };
  const Case cases[] = {
      {600, {0, 10}, RestartCause::signal_lost},
      {600, {0, 25}, {}},  // longer than two periods: the PC slept, so afresh
      {600, {0, 25, 35}, RestartCause::signal_lost},
      {3600, {0, 60}, RestartCause::signal_lost},
      {60, {0, 6}, {}},  // a short period keeps the set minutes as the longest gap
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.every = c.every;
    settings.restart_after_lost = 5;
    RestartMemory memory;
    RestartDecision decision;
    for (int m : c.minutes)
      decision = decide_restart(memory, plus_minutes(t0, m), settings, {}, no_signal(), kAllClear);
    EXPECT_EQ(decision.cause, c.cause) << c.every << " s, last at " << c.minutes.back();
  }
}

TEST(AutoRestart, TheDailyRestartIsDoneByItsDayAndMinute) {
  const Moment four = at(2026, 6, 10, 4, 0);
  struct Case {
    const char* name;
    std::optional<std::int64_t> restarted;  // seconds after 04:00, kept in the settings
    Moment check;
    std::optional<RestartCause> cause;
  };
  const Case cases[] = {
      // Kestrin itself restarted since: its memory is gone, the kept time tells.
      {"made at 04:00:05, checked at 04:30:50", 5, plus_seconds(four, 30 * 60 + 50), {}},
      {"made at 04:00:59, checked at 05:59:00", 59, plus_minutes(four, 119), {}},
      {"made at 03:59:59, checked at 04:30:50", -1, plus_seconds(four, 30 * 60 + 50),
       RestartCause::daily},
      {"made yesterday", -86400, plus_minutes(four, 10), RestartCause::daily},
      // Stored ahead of a clock set back: counts as now, so today's is made.
      {"stored 3 hours ahead of the clock", 3 * 3600 + 20 * 60, plus_minutes(four, 20), {}},
      {"nothing kept", {}, plus_minutes(four, 20), RestartCause::daily},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.restart_daily = 4 * 60;
    if (c.restarted) add_auto_restart(settings, four.utc + *c.restarted);
    RestartMemory fresh;
    EXPECT_EQ(decide_restart(fresh, c.check, settings, kept(settings), with_5g(), kAllClear).cause,
              c.cause)
        << c.name;
  }
}

// A daily time set or changed in the dialog counts from its next occurrence; the catch-up
// after sleep stays.
TEST(AutoRestart, ADailyTimeSetNowWaitsForItsNextOccurrence) {
  const Moment t = at(2026, 6, 10, 14, 20);
  struct Case {
    const char* name;
    int set_to;         // minutes after midnight, set at 14:20
    int checked_after;  // minutes after 14:20
    std::optional<RestartCause> cause;
  };
  const Case cases[] = {
      {"14:00 set at 14:20, a check at 14:21", 14 * 60, 1, {}},
      {"14:00 set at 14:20, a check at 15:59", 14 * 60, 99, {}},
      {"14:00 set at 14:20, the next day at 14:00", 14 * 60, 1420, RestartCause::daily},
      {"14:20 set at 14:20, a check at 14:21", 14 * 60 + 20, 1, {}},
      {"14:30 set at 14:20, a check at 14:31", 14 * 60 + 30, 11, RestartCause::daily},
      {"03:00 set at 14:20, tomorrow at 03:05", 3 * 60, 12 * 60 + 45, RestartCause::daily},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.restart_daily = c.set_to;
    RestartMemory memory;
    note_daily_time_set(memory, t, c.set_to);
    EXPECT_EQ(
        decide_restart(memory, plus_minutes(t, c.checked_after), settings, {}, with_5g(), kAllClear)
            .cause,
        c.cause)
        << c.name;
  }
  // Asleep at 04:00 and awake at 04:40 with the time set long before: caught up.
  Settings settings;
  settings.restart_daily = 4 * 60;
  RestartMemory memory;
  note_daily_time_set(memory, at(2026, 6, 9, 20, 0), 4 * 60);
  EXPECT_EQ(
      decide_restart(memory, at(2026, 6, 10, 4, 40), settings, {}, with_5g(), kAllClear).cause,
      RestartCause::daily);
  // Made at 04:00 and moved to 05:00 at 04:30: not a second time today.
  memory = {};
  const Moment four = at(2026, 6, 10, 4, 0);
  RestartDecision decision = decide_restart(memory, four, settings, {}, with_5g(), kAllClear);
  ASSERT_EQ(decision.cause, RestartCause::daily);
  note_restart_request(memory, settings, decision, four);
  settings.restart_daily = 5 * 60;
  note_daily_time_set(memory, plus_minutes(four, 30), 5 * 60);
  EXPECT_EQ(
      decide_restart(memory, plus_minutes(four, 61), settings, {}, with_5g(), kAllClear).cause,
      std::nullopt);
  EXPECT_EQ(
      decide_restart(memory, plus_minutes(four, 1501), settings, {}, with_5g(), kAllClear).cause,
      RestartCause::daily);
}

// The kept times are the three stored last, even when the clock went back between them.
TEST(AutoRestart, TheThreeKeptAreTheNewestStored) {
  Settings settings;
  const Moment now = at(2026, 6, 10, 12, 0);
  for (const std::int64_t t : {now.utc + 7200, now.utc + 3600, now.utc + 5400, now.utc - 60})
    add_auto_restart(settings, t);
  EXPECT_EQ(settings.auto_restarts,
            (std::vector<std::int64_t>{now.utc + 3600, now.utc + 5400, now.utc - 60}));
  settings.restart_after_lost = 5;
  RestartMemory memory;
  decide_restart(memory, plus_minutes(now, -5), settings, kept(settings), no_signal(), kAllClear);
  EXPECT_EQ(decide_restart(memory, now, settings, kept(settings), no_signal(), kAllClear).held_by,
            RestartGuard::too_soon);
}

TEST(AutoRestart, EachGuardHoldsTheRestartBack) {
  const Moment now = at(2026, 6, 10, 12, 0);
  const std::int64_t hour = 3600;
  struct Case {
    const char* name;
    std::vector<std::int64_t> restarts;  // seconds before now
    std::optional<double> up_time;
    RestartSituation situation;
    std::optional<RestartGuard> held_by;
  };
  const RestartSituation no_password{};
  const RestartSituation refused{.password_stored = true, .password_refused = true};
  const RestartSituation open{.password_stored = true, .settings_open = true};
  const RestartSituation unsaved{
      .password_stored = true, .settings_open = true, .settings_unsaved = true};
  const RestartSituation locked{
      .password_stored = true, .password_refused = true, .sign_in_locked = true};
  // A read, save or restart of the dialog still under way, the dialog closed or not.
  const RestartSituation busy{.password_stored = true, .settings_busy = true};
  const RestartSituation busy_open{
      .password_stored = true, .settings_busy = true, .settings_open = true};
  const Case cases[] = {
      {"nothing holds", {}, kLongUp, kAllClear, {}},
      {"no password", {}, kLongUp, no_password, RestartGuard::no_password},
      {"password refused", {}, kLongUp, refused, RestartGuard::password_refused},
      {"restarted 5:59 ago", {6 * hour - 60}, kLongUp, kAllClear, RestartGuard::too_soon},
      {"restarted 6 hours ago", {6 * hour}, kLongUp, kAllClear, {}},
      {"3 in 24 hours",
       {23 * hour, 17 * hour, 11 * hour},
       kLongUp,
       kAllClear,
       RestartGuard::too_many},
      {"the oldest of 3 is 24 hours old",
       {24 * hour, 17 * hour, 11 * hour},
       kLongUp,
       kAllClear,
       {}},
      {"up 14:59", {}, 899, kAllClear, RestartGuard::just_up},
      {"up 15 minutes", {}, 900, kAllClear, {}},
      {"no upTime sent", {}, std::nullopt, kAllClear, {}},
      {"settings open", {}, kLongUp, open, RestartGuard::settings_open},
      {"sign-in locked", {}, kLongUp, locked, RestartGuard::sign_in_locked},
      {"a dialog action under way after the dialog closed",
       {},
       kLongUp,
       busy,
       RestartGuard::settings_busy},
      {"a dialog action under way", {}, kLongUp, busy_open, RestartGuard::settings_busy},
      // The clock was set back after a restart: a time in the future counts as now.
      {"a restart stored 3 hours ahead of the clock",
       {-3 * hour},
       kLongUp,
       kAllClear,
       RestartGuard::too_soon},
      {"a restart stored a year ahead of the clock",
       {-365 * 24 * hour},
       kLongUp,
       kAllClear,
       RestartGuard::too_soon},
      {"2 in 24 hours and one stored ahead of the clock",
       {23 * hour, 7 * hour, -hour},
       kLongUp,
       kAllClear,
       RestartGuard::too_soon},
      {"unsaved changes", {}, kLongUp, unsaved, RestartGuard::settings_unsaved},
      {"the first guard is told", {hour}, 60, no_password, RestartGuard::no_password},
  };
  for (const Case& c : cases) {
    for (const bool daily : {true, false}) {
      Settings settings;
      RestartMemory memory;
      for (const std::int64_t ago : c.restarts) add_auto_restart(settings, now.utc - ago);
      if (daily) {
        settings.restart_daily = 12 * 60;
      } else {
        settings.restart_after_lost = 5;
        decide_restart(memory, plus_minutes(now, -5), settings, kept(settings),
                       no_signal(c.up_time), c.situation);
      }
      // A time in the future marks the day's restart as made; only the loss rule sees it.
      const bool future = std::any_of(c.restarts.begin(), c.restarts.end(),
                                      [](std::int64_t ago) { return ago < 0; });
      if (daily && future) continue;
      const RestartDecision decision =
          decide_restart(memory, now, settings, kept(settings),
                         daily ? with_5g(c.up_time) : no_signal(c.up_time), c.situation);
      ASSERT_TRUE(decision.cause) << c.name;
      EXPECT_EQ(decision.held_by, c.held_by) << c.name << (daily ? " (daily)" : " (loss)");
      EXPECT_EQ(decision.restart(), !c.held_by) << c.name;
    }
  }
}

// The time goes onto disk before the request: a file that cannot be written stops it.
TEST(AutoRestart, TheRestartTimeIsSavedBeforeTheRequestOrNothingGoes) {
  test::TempFolder folder;
  const std::filesystem::path file = folder.path() / "Kestrin settings.txt";
  Settings settings;
  add_auto_restart(settings, 1000);
  const auto save_to = [](std::filesystem::path path) {
    return [path](const Settings& s) { return save_settings(s, path); };
  };
  EXPECT_EQ(keep_restart_time(settings, 2000, save_to(file)), std::nullopt);
  EXPECT_EQ(settings.auto_restarts, (std::vector<std::int64_t>{1000, 2000}));
  EXPECT_EQ(load_settings(file).auto_restarts, settings.auto_restarts);

  // A folder where the file should be: the save fails, the times are as they were.
  const std::filesystem::path blocked = folder.path() / "blocked";
  std::filesystem::create_directories(blocked / "Kestrin settings.txt");
  const MaybeMessage failed =
      keep_restart_time(settings, 3000, save_to(blocked / "Kestrin settings.txt"));
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("Your settings couldn't be saved (")) << *failed;
  EXPECT_EQ(settings.auto_restarts, (std::vector<std::int64_t>{1000, 2000}));
  EXPECT_TRUE(not_saved_text("daily restart at 04:00", *failed)
                  .starts_with("Kestrin didn't restart your T-Mobile box (daily restart at 04:00) "
                               "because Kestrin couldn't save the time of the restart (Your "
                               "settings couldn't be saved ("));
}

TEST(AutoRestart, GuardTimesSurviveAReloadOfTheSettings) {
  test::TempFolder folder;
  const std::filesystem::path file = folder.path() / "Kestrin settings.txt";
  const Moment restarted = at(2026, 6, 10, 4, 0);
  Settings settings;
  settings.restart_daily = 4 * 60;
  settings.restart_after_lost = 15;
  RestartMemory memory;
  RestartDecision decision =
      decide_restart(memory, restarted, settings, kept(settings), with_5g(), kAllClear);
  ASSERT_TRUE(decision.restart());
  add_auto_restart(settings, restarted.utc);
  note_restart_request(memory, settings, decision, restarted);
  ASSERT_EQ(save_settings(settings, file), std::nullopt);

  // Kestrin starts again with nothing in memory.
  const Settings loaded = load_settings(file);
  EXPECT_EQ(loaded.auto_restarts, std::vector<std::int64_t>{restarted.utc});
  RestartMemory fresh;
  // The same morning: the daily restart was made, and nothing is said about it.
  decision = decide_restart(fresh, plus_minutes(restarted, 30), loaded, kept(loaded), with_5g(),
                            kAllClear);
  EXPECT_EQ(decision.cause, std::nullopt);
  // A loss two hours later is held by the 6 hours since that restart.
  decide_restart(fresh, plus_minutes(restarted, 105), loaded, kept(loaded), no_signal(), kAllClear);
  decision = decide_restart(fresh, plus_minutes(restarted, 120), loaded, kept(loaded), no_signal(),
                            kAllClear);
  EXPECT_EQ(decision.cause, RestartCause::signal_lost);
  EXPECT_EQ(decision.held_by, RestartGuard::too_soon);
  EXPECT_EQ(held_back_text(decision.why, *decision.held_by),
            "Kestrin didn't restart your T-Mobile box (no 5G or 4G signal for 15 minutes) because "
            "Kestrin "
            "restarted it less than 6 hours ago.");
}

TEST(AutoRestart, ARequestThatDidNotGoThroughIsNotRepeatedAtOnce) {
  Settings settings;
  settings.restart_after_lost = 5;
  RestartMemory memory;
  const Moment t0 = at(2026, 6, 10, 9, 0);
  decide_restart(memory, t0, settings, kept(settings), no_signal(), kAllClear);
  RestartDecision decision =
      decide_restart(memory, plus_minutes(t0, 5), settings, kept(settings), no_signal(), kAllClear);
  ASSERT_TRUE(decision.restart());
  note_restart_request(memory, settings, decision, plus_minutes(t0, 5));
  decision =
      decide_restart(memory, plus_minutes(t0, 6), settings, kept(settings), no_signal(), kAllClear);
  EXPECT_EQ(decision.cause, std::nullopt);
  decision = decide_restart(memory, plus_minutes(t0, 11), settings, kept(settings), no_signal(),
                            kAllClear);
  EXPECT_TRUE(decision.restart());
}

// Every request that got to the box counts against the guards, whatever it answered; one
// that never connected does not.
TEST(AutoRestart, WhatTheRestartRequestsExchangeMeans) {
  const Message unreachable_box{"Your T-Mobile box at 127.0.0.1 couldn't be reached (refused)."};
  struct Case {
    const char* name;
    Exchange exchange;
    RestartFate fate;
    std::uint32_t status = 0;
    std::string message = "";
  };
  const Case cases[] = {
      {"200", {HttpReply{200, ""}, false, true}, RestartFate::taken},
      {"204", {HttpReply{204, ""}, false, true}, RestartFate::taken},
      // The box often goes down before it answers, or garbles its answer as it goes.
      {"answer lost", {unreachable_box, true, true}, RestartFate::taken},
      {"answer garbled", {Message{"unreadable"}, false, true}, RestartFate::taken},
      {"500", {HttpReply{500, ""}, false, true}, RestartFate::answered, 500},
      {"404", {HttpReply{404, "nope"}, false, true}, RestartFate::answered, 404},
      {"never connected",
       {unreachable_box, false, false},
       RestartFate::unreachable,
       0,
       unreachable_box.text},
  };
  for (const Case& c : cases) {
    const RestartAttempt attempt = restart_attempt_from(c.exchange);
    EXPECT_EQ(attempt.fate, c.fate) << c.name;
    EXPECT_EQ(attempt.status, c.status) << c.name;
    EXPECT_EQ(attempt.message, c.message) << c.name;
    EXPECT_EQ(attempt.reached(), c.fate == RestartFate::taken || c.fate == RestartFate::answered)
        << c.name;
  }
}

TEST(AutoRestart, TheRequestAgainstTheSimulatedBox) {
  constexpr char kPassword[] = "kestrin-test-password";
  BoxSimulator box;
  ASSERT_EQ(box.start(), std::nullopt);
  box.pass_time(std::chrono::seconds(100));
  const double up_before = box.up_time().value();
  const auto access = [&](std::string password) {
    return BoxAccess{box.address(), SecretText(password), std::make_shared<TokenKeeper>()};
  };

  RestartAttempt attempt = request_restart(access(kPassword));
  EXPECT_EQ(attempt.fate, RestartFate::taken) << attempt.message;
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(read_signal(box.address()).up_time, 0.0);
  EXPECT_LT(0.0, up_before);
  std::vector<RecordedRequest> requests = box.requests();
  // The gateway status first: the password goes only to a box that answers as one.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/TMI/v1/gateway?get=all");
  EXPECT_EQ(requests[1].target, "/TMI/v1/auth/login");
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].target, "/TMI/v1/gateway/reset?set=reboot");

  // A box that drops the connection as it goes down took the request.
  box.add_fault(Fault::close_at_once(), "/TMI/v1/gateway/reset?set=reboot");
  EXPECT_EQ(request_restart(access(kPassword)).fate, RestartFate::taken);

  // An error answer reached the box all the same.
  box.add_fault(Fault::answer(503), "/TMI/v1/gateway/reset?set=reboot");
  attempt = request_restart(access(kPassword));
  EXPECT_EQ(attempt.fate, RestartFate::answered);
  EXPECT_EQ(attempt.status, 503u);
  EXPECT_EQ(answered_text(attempt.status),
            "Kestrin asked your T-Mobile box to restart, and it answered 503.");

  attempt = request_restart(access("wrong password"));
  EXPECT_EQ(attempt.fate, RestartFate::not_signed_in);
  EXPECT_EQ(attempt.message, kPasswordRefused);
  // A box that locked its sign-in after refused passwords says so.
  box.set_lockout_after(1);
  (void)request_restart(access("wrong password"));
  attempt = request_restart(access(kPassword));
  EXPECT_EQ(attempt.fate, RestartFate::not_signed_in);
  EXPECT_EQ(attempt.message, kSignInLocked);
  box.set_lockout_after(0);

  // A box that ignores the request keeps counting its upTime.
  box.set_restart_ignored(true);
  const double up = box.up_time().value();
  EXPECT_EQ(request_restart(access(kPassword)).fate, RestartFate::taken);
  EXPECT_EQ(box.up_time(), up);

  // Signed in, and then the box is gone before the request: it never got there.
  BoxAccess kept_token = access(kPassword);
  ASSERT_TRUE(token_for(kept_token));
  const int restarts = box.restarts();
  box.stop();
  attempt = request_restart(kept_token);
  EXPECT_EQ(attempt.fate, RestartFate::unreachable);
  EXPECT_FALSE(attempt.reached());
  EXPECT_NE(attempt.message.find("couldn't be reached"), std::string::npos) << attempt.message;
  EXPECT_EQ(box.restarts(), restarts);
}

// The core's pieces as the program puts them together, against the simulated box: its own
// checks, each decision, the request when one is due, and the confirmation.
class AgainstTheBox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(box.start(), std::nullopt);
    settings.router = box.address();
    settings.restart_after_lost = 5;
  }
  // One check a minute after the last; what the program then tells, if anything.
  std::string check() {
    now = plus_minutes(now, 1);
    box.pass_time(std::chrono::minutes(1));
    const SignalReading reading = run_check({box.address(), "kestrin-test-password"}).signal;
    if (pending) {
      switch (confirm_restart(*pending, reading, now.tick)) {
        case RestartOutcome::waiting:
          return "";
        case RestartOutcome::back:
          pending.reset();
          return kBackAfterRestart;
        case RestartOutcome::not_restarted:
          pending.reset();
          return kDidNotRestart;
        case RestartOutcome::not_back:
          pending.reset();
          return kNotBack;
      }
    }
    const RestartDecision decision =
        decide_restart(memory, now, settings, kept(settings), reading, kAllClear);
    if (!decision.cause) return "";
    if (decision.held_by) return held_back_text(decision.why, *decision.held_by);
    const RestartAttempt attempt =
        request_restart(BoxAccess{box.address(), SecretText("kestrin-test-password"), nullptr});
    if (attempt.reached()) add_auto_restart(settings, now.utc);
    note_restart_request(memory, settings, decision, now);
    if (!attempt.reached()) return restart_failed_text(decision.why, attempt.message);
    pending = PendingRestart{now.tick, reading.up_time};
    return restarted_text(decision.why);
  }

  BoxSimulator box;
  Settings settings;
  RestartMemory memory;
  std::optional<PendingRestart> pending;
  Moment now = at(2026, 6, 10, 9, 0);
};

TEST_F(AgainstTheBox, ALongLossGetsExactlyOneRestartConfirmedByASmallerUpTime) {
  EXPECT_EQ(check(), "");
  box.set_signal({});
  std::vector<std::string> told;
  for (int minute = 0; minute < 8; ++minute) told.push_back(check());
  EXPECT_EQ(told, (std::vector<std::string>{
                      "", "", "", "", "",
                      "Kestrin restarted your T-Mobile box (no 5G or 4G signal for 5 minutes).",
                      kBackAfterRestart, ""}));
  EXPECT_EQ(box.restarts(), 1);

  // Lost on and on: within 6 hours of the restart no second one, and the reason why.
  for (int minute = 0; minute < 20; ++minute) check();
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(
      check(),
      "Kestrin didn't restart your T-Mobile box (no 5G or 4G signal for 5 minutes) because Kestrin "
      "restarted it less than 6 hours ago.");
}

// Away for a check and back with its upTime counting: that one missed check decides nothing;
// still counting 5 minutes after the request, it did not restart.
TEST_F(AgainstTheBox, ABoxBackWithoutItsUpTimeResetDidNotRestart) {
  box.set_restart_ignored(true);
  box.set_signal({});
  for (int minute = 0; minute < 6; ++minute) check();
  ASSERT_EQ(box.restarts(), 1);
  box.add_fault(Fault::close_at_once(), "/TMI/v1/gateway?get=all");
  EXPECT_EQ(check(), "");  // away
  EXPECT_EQ(check(), "");  // back, counting, 2 minutes after the request
  EXPECT_EQ(check(), "");
  EXPECT_EQ(check(), "");
  EXPECT_EQ(check(), kDidNotRestart);
}

// A box answering without a "signal" object for an hour is not restarted.
TEST_F(AgainstTheBox, AnOddAnswerForAnHourGetsNoRestart) {
  box.add_fault(Fault::answer(200, "{}"), "/TMI/v1/gateway?get=all", 0);
  std::vector<std::string> told;
  for (int minute = 0; minute < 60; ++minute) told.push_back(check());
  EXPECT_EQ(told, std::vector<std::string>(60, ""));
  EXPECT_EQ(box.restarts(), 0);
}

TEST(AutoRestart, Confirmation) {
  struct Step {
    std::int64_t after;  // seconds after the request
    SignalReading reading;
    RestartOutcome outcome;
  };
  struct Case {
    const char* name;
    std::optional<double> up_before;
    std::vector<Step> steps;
  };
  const auto away = [](std::int64_t from, std::int64_t to) {
    std::vector<Step> steps;
    for (std::int64_t t = from; t <= to; t += 30)
      steps.push_back({t, unreachable(), RestartOutcome::waiting});
    return steps;
  };
  const auto then = [](std::vector<Step> steps, std::vector<Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  const Case cases[] = {
      {"a smaller upTime",
       1000,
       {{30, with_5g(1030), RestartOutcome::waiting},
        {60, unreachable(), RestartOutcome::waiting},
        {150, no_signal(40), RestartOutcome::back}}},
      {"a smaller upTime without going away first",
       1000,
       {{90, no_signal(20), RestartOutcome::back}}},
      // A check missed before the box goes down decides nothing on its own.
      {"away for a check, then back with its upTime still counting",
       1000,
       {{30, unreachable(), RestartOutcome::waiting},
        {150, with_5g(1150), RestartOutcome::waiting},
        {299, with_5g(1299), RestartOutcome::waiting},
        {300, with_5g(1300), RestartOutcome::not_restarted}}},
      {"away for a check, then restarting after all",
       1000,
       {{30, unreachable(), RestartOutcome::waiting},
        {60, with_5g(1060), RestartOutcome::waiting},
        {90, unreachable(), RestartOutcome::waiting},
        {240, with_5g(30), RestartOutcome::back}}},
      // A slow restart: away for 7 minutes, past the 5 of a box that keeps answering.
      {"away 7 minutes, then back", 1000,
       then(away(30, 420), {{450, with_5g(20), RestartOutcome::back}})},
      {"away 7 minutes, back without an upTime", std::nullopt,
       then(away(30, 420), {{450, with_5g(std::nullopt), RestartOutcome::back}})},
      {"away 14:30, then back", 1000,
       then(away(30, 870), {{899, no_signal(10), RestartOutcome::back}})},
      {"still away at 15 minutes", 1000,
       then(away(30, 870), {{900, unreachable(), RestartOutcome::not_back}})},
      {"no upTime: away and back",
       std::nullopt,
       {{30, with_5g(std::nullopt), RestartOutcome::waiting},
        {60, unreachable(), RestartOutcome::waiting},
        {150, no_signal(std::nullopt), RestartOutcome::back}}},
      {"no upTime and never away: not restarted once a restart would have shown",
       std::nullopt,
       {{300, with_5g(std::nullopt), RestartOutcome::waiting},
        {899, with_5g(std::nullopt), RestartOutcome::waiting},
        {900, with_5g(std::nullopt), RestartOutcome::not_restarted}}},
      {"no upTime before, one after: up less than since the request",
       std::nullopt,
       {{240, with_5g(100), RestartOutcome::back}}},
      {"no upTime before, one after: up longer than since the request",
       std::nullopt,
       {{240, with_5g(5000), RestartOutcome::waiting},
        {300, with_5g(5060), RestartOutcome::not_restarted}}},
      {"upTime still counting at 5 minutes",
       1000,
       {{300, with_5g(1300), RestartOutcome::not_restarted}}},
      // An answer without a signal object is still the box answering.
      {"back with an odd answer",
       1000,
       {{60, unreachable(), RestartOutcome::waiting},
        {180, answer_of("{\"time\":{\"upTime\":30}}"), RestartOutcome::back}}},
  };
  for (const Case& c : cases) {
    PendingRestart pending{10'000, c.up_before};
    for (const Step& step : c.steps) {
      EXPECT_EQ(confirm_restart(pending, step.reading, 10'000 + step.after), step.outcome)
          << c.name << " at " << step.after;
    }
  }
}

TEST(AutoRestart, QuietSignalAndTexts) {
  SignalReading reading = no_signal();
  quiet_lost_signal(reading);
  EXPECT_EQ(reading.has_5g, std::nullopt);
  EXPECT_EQ(reading.has_4g, std::nullopt);
  EXPECT_EQ(reading.lines, no_signal().lines);
  reading = with_5g();
  quiet_lost_signal(reading);
  EXPECT_EQ(reading.has_5g, true);
  EXPECT_EQ(reading.has_4g, std::nullopt);

  EXPECT_EQ(not_saved_text("daily restart at 04:00",
                           "Your settings couldn't be saved (Access is denied. (os error 5))."),
            "Kestrin didn't restart your T-Mobile box (daily restart at 04:00) because Kestrin "
            "couldn't save the time of the restart (Your settings couldn't be saved (Access is "
            "denied. (os error 5))).");
  EXPECT_EQ(unreachable_text("daily restart at 04:00",
                             "Your T-Mobile box at 127.0.0.1 couldn't be reached (refused)."),
            "Kestrin couldn't reach your T-Mobile box to restart it (daily restart at 04:00): Your "
            "T-Mobile box at 127.0.0.1 couldn't be reached (refused).");
  EXPECT_EQ(held_back_text("daily restart at 04:00", RestartGuard::sign_in_locked),
            "Kestrin didn't restart your T-Mobile box (daily restart at 04:00) because the box "
            "has locked its sign-in.");
  EXPECT_EQ(restarted_text("daily restart at 04:00"),
            "Kestrin restarted your T-Mobile box (daily restart at 04:00).");
  EXPECT_EQ(restart_failed_text("daily restart at 04:00", "Your box didn't restart (answer 500)."),
            "Kestrin couldn't restart your T-Mobile box (daily restart at 04:00): Your box didn't "
            "restart (answer "
            "500).");
}

TEST(AutoRestart, CalendarDays) {
  for (const LocalDate date : {LocalDate{1970, 1, 1}, LocalDate{2024, 2, 29},
                               LocalDate{2026, 12, 31}, LocalDate{2100, 3, 1}}) {
    EXPECT_EQ(civil_from_days(days_from_civil(date)), date);
  }
  EXPECT_EQ(days_from_civil({1970, 1, 1}), 0);
  EXPECT_EQ(days_from_civil({2024, 3, 1}) - days_from_civil({2024, 2, 28}), 2);
}

}  // namespace
}  // namespace kestrin
