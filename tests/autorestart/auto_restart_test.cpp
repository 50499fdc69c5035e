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

// A local wall-clock moment and the offset of local time from UTC at that moment.
Moment at(int year, int month, int day, int hour, int minute, int utc_offset_minutes = 0) {
  Moment m;
  m.date = {year, month, day};
  m.minute_of_day = hour * 60 + minute;
  m.utc = days_from_civil(m.date) * 86400 + (m.minute_of_day - utc_offset_minutes) * 60;
  return m;
}
Moment plus_minutes(Moment m, int minutes) {  // same offset
  const std::int64_t wall = days_from_civil(m.date) * 1440 + m.minute_of_day + minutes;
  m.date = civil_from_days(wall / 1440);
  m.minute_of_day = static_cast<int>(wall % 1440);
  m.utc += minutes * 60;
  return m;
}

constexpr double kLongUp = 86400;

SignalReading with_5g(std::optional<double> up = kLongUp) {
  return {{"T-Mobile 5G signal: 3 bars", "T-Mobile 4G signal: none"}, true, false, up};
}
SignalReading with_4g_only() {
  return {{"T-Mobile 5G signal: none", "T-Mobile 4G signal: 2 bars"}, false, true, kLongUp};
}
SignalReading no_signal(std::optional<double> up = kLongUp) {
  return {{"T-Mobile 5G signal: none", "T-Mobile 4G signal: none"}, false, false, up};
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
    decision = decide_restart(memory, c.checks[i].when, settings, settings.auto_restarts,
                              c.checks[i].reading, kAllClear);
    if (i + 1 < c.checks.size() && decision.restart()) {
      note_restart_request(memory, settings, decision, c.checks[i].when, /*sent=*/true);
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
        decide_restart(memory, plus_minutes(now, -5), settings, settings.auto_restarts,
                       no_signal(c.up_time), c.situation);
      }
      const RestartDecision decision =
          decide_restart(memory, now, settings, settings.auto_restarts,
                         daily ? with_5g(c.up_time) : no_signal(c.up_time), c.situation);
      ASSERT_TRUE(decision.cause) << c.name;
      EXPECT_EQ(decision.held_by, c.held_by) << c.name << (daily ? " (daily)" : " (loss)");
      EXPECT_EQ(decision.restart(), !c.held_by) << c.name;
    }
  }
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
      decide_restart(memory, restarted, settings, settings.auto_restarts, with_5g(), kAllClear);
  ASSERT_TRUE(decision.restart());
  note_restart_request(memory, settings, decision, restarted, /*sent=*/true);
  ASSERT_EQ(save_settings(settings, file), std::nullopt);

  // Kestrin starts again with nothing in memory.
  const Settings loaded = load_settings(file);
  EXPECT_EQ(loaded.auto_restarts, std::vector<std::int64_t>{restarted.utc});
  RestartMemory fresh;
  // The same morning: the daily restart was made, and nothing is said about it.
  decision = decide_restart(fresh, plus_minutes(restarted, 30), loaded, loaded.auto_restarts,
                            with_5g(), kAllClear);
  EXPECT_EQ(decision.cause, std::nullopt);
  // A loss two hours later is held by the 6 hours since that restart.
  decide_restart(fresh, plus_minutes(restarted, 105), loaded, loaded.auto_restarts, no_signal(),
                 kAllClear);
  decision = decide_restart(fresh, plus_minutes(restarted, 120), loaded, loaded.auto_restarts,
                            no_signal(), kAllClear);
  EXPECT_EQ(decision.cause, RestartCause::signal_lost);
  EXPECT_EQ(decision.held_by, RestartGuard::too_soon);
  EXPECT_EQ(held_back_text(decision.why, *decision.held_by),
            "Kestrin didn't restart your T-Mobile box (no 5G or 4G signal for 15 minutes) because "
            "Kestrin "
            "restarted it less than 6 hours ago.");
}

TEST(AutoRestart, ARequestTheBoxRefusedIsNotRecordedAndNotRepeatedAtOnce) {
  Settings settings;
  settings.restart_after_lost = 5;
  RestartMemory memory;
  const Moment t0 = at(2026, 6, 10, 9, 0);
  decide_restart(memory, t0, settings, settings.auto_restarts, no_signal(), kAllClear);
  RestartDecision decision = decide_restart(memory, plus_minutes(t0, 5), settings,
                                            settings.auto_restarts, no_signal(), kAllClear);
  ASSERT_TRUE(decision.restart());
  note_restart_request(memory, settings, decision, plus_minutes(t0, 5), /*sent=*/false);
  EXPECT_TRUE(settings.auto_restarts.empty());
  decision = decide_restart(memory, plus_minutes(t0, 6), settings, settings.auto_restarts,
                            no_signal(), kAllClear);
  EXPECT_EQ(decision.cause, std::nullopt);
  decision = decide_restart(memory, plus_minutes(t0, 11), settings, settings.auto_restarts,
                            no_signal(), kAllClear);
  EXPECT_TRUE(decision.restart());
}

TEST(AutoRestart, WhatTheRestartRequestsAnswerMeans) {
  EXPECT_EQ(restart_request_result(HttpReply{200, ""}), std::nullopt);
  EXPECT_EQ(restart_request_result(HttpReply{204, ""}), std::nullopt);
  // The box often goes down before it answers.
  EXPECT_EQ(restart_request_result(
                Message{"Your T-Mobile box at 127.0.0.1 couldn't be reached (reset)."}),
            std::nullopt);
  EXPECT_EQ(restart_request_result(HttpReply{500, ""}), "Your box didn't restart (answer 500).");
}

TEST(AutoRestart, TheRequestAgainstTheSimulatedBox) {
  constexpr char kPassword[] = "kestrin-test-password";
  BoxSimulator box;
  ASSERT_EQ(box.start(), std::nullopt);
  box.pass_time(std::chrono::seconds(100));
  const double up_before = box.up_time().value();

  RestartAttempt attempt = request_restart(box.address(), kPassword);
  EXPECT_TRUE(attempt.sent) << attempt.message;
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
  attempt = request_restart(box.address(), kPassword);
  EXPECT_TRUE(attempt.sent) << attempt.message;

  box.add_fault(Fault::answer(503), "/TMI/v1/gateway/reset?set=reboot");
  attempt = request_restart(box.address(), kPassword);
  EXPECT_FALSE(attempt.sent);
  EXPECT_EQ(attempt.message, "Your box didn't restart (answer 503).");

  attempt = request_restart(box.address(), "wrong password");
  EXPECT_FALSE(attempt.sent);
  EXPECT_EQ(attempt.message, kPasswordRefused);

  // A box that ignores the request keeps counting its upTime.
  box.set_restart_ignored(true);
  const double up = box.up_time().value();
  EXPECT_TRUE(request_restart(box.address(), kPassword).sent);
  EXPECT_EQ(box.up_time(), up);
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
      switch (confirm_restart(*pending, reading, now.utc)) {
        case RestartOutcome::waiting:
          return "";
        case RestartOutcome::back:
          pending.reset();
          return kBackAfterRestart;
        case RestartOutcome::not_restarted:
          pending.reset();
          return kDidNotRestart;
      }
    }
    const RestartDecision decision =
        decide_restart(memory, now, settings, settings.auto_restarts, reading, kAllClear);
    if (!decision.cause) return "";
    if (decision.held_by) return held_back_text(decision.why, *decision.held_by);
    const RestartAttempt attempt = request_restart(box.address(), "kestrin-test-password");
    note_restart_request(memory, settings, decision, now, attempt.sent);
    if (!attempt.sent) return restart_failed_text(decision.why, attempt.message);
    pending = PendingRestart{now.utc, reading.up_time};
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

TEST_F(AgainstTheBox, ABoxBackWithoutItsUpTimeResetDidNotRestart) {
  box.set_restart_ignored(true);
  box.set_signal({});
  for (int minute = 0; minute < 6; ++minute) check();
  ASSERT_EQ(box.restarts(), 1);
  box.add_fault(Fault::close_at_once(), "/TMI/v1/gateway?get=all");
  EXPECT_EQ(check(), "");  // away
  EXPECT_EQ(check(), kDidNotRestart);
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
  const Case cases[] = {
      {"a smaller upTime",
       1000,
       {{30, with_5g(1030), RestartOutcome::waiting},
        {60, unreachable(), RestartOutcome::waiting},
        {150, no_signal(40), RestartOutcome::back}}},
      {"a smaller upTime without going away first",
       1000,
       {{90, no_signal(20), RestartOutcome::back}}},
      {"back with its upTime still counting",
       1000,
       {{30, unreachable(), RestartOutcome::waiting},
        {150, with_5g(1150), RestartOutcome::not_restarted}}},
      {"no upTime: away and back",
       std::nullopt,
       {{30, with_5g(std::nullopt), RestartOutcome::waiting},
        {60, unreachable(), RestartOutcome::waiting},
        {150, no_signal(std::nullopt), RestartOutcome::back}}},
      {"never away, within 5 minutes and then not",
       std::nullopt,
       {{299, with_5g(std::nullopt), RestartOutcome::waiting},
        {300, with_5g(std::nullopt), RestartOutcome::not_restarted}}},
      {"upTime still counting at 5 minutes",
       1000,
       {{300, with_5g(1300), RestartOutcome::not_restarted}}},
      {"still away at 5 minutes",
       1000,
       {{60, unreachable(), RestartOutcome::waiting},
        {300, unreachable(), RestartOutcome::not_restarted}}},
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
