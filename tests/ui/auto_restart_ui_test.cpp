// Restarting the box by itself: the real program against the box simulator, with a clock the
// test moves and checks started by timer ticks. The restart request, its warning, its
// confirmation, the guards, and the settings group of the box settings dialog.

#include <gtest/gtest.h>

#include "autorestart/auto_restart.h"
#include "base/text.h"
#include "box_simulator.h"
#include "gateway/sign_in.h"
#include "persist/password_store.h"
#include "ui/alert_window.h"
#include "ui/box_settings_window.h"
#include "ui/main_window.h"
#include "ui/png_file.h"
#include "ui/restart_test_support.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

constexpr char kPassword[] = "kestrin-test-password";  // the simulator's own
constexpr const char* kReboot = kRebootTarget;
constexpr char kGateway[] = "/TMI/v1/gateway?get=all";

SimCell five_g() { return {4, -95, 12, -10, {"n41"}, 77}; }
SimCell four_g() { return {2, -95, 12, -10, {"b66"}, 88}; }
const SimSignal kBoth{five_g(), four_g()};
const SimSignal kNone{};

// Answers the next question of the dialog (a message box of this thread) with Yes.
void say_yes_to_next_question() {
  during_next_modal_loop([] {
    if (HWND found = find_message_box()) click(GetDlgItem(found, IDYES));
  });
}

class AutoRestart : public ClockedProgram {
 protected:
  void SetUp() override {
    ClockedProgram::SetUp();
    box.set_signal(kBoth);
    ASSERT_EQ(store_router_password(kPassword), std::nullopt);
  }
  void launch() {
    make_program();
    ASSERT_TRUE(check_finished());
  }
  // The daily time this many minutes from now on the test's clock.
  int daily_in(int minutes) const { return (now.minute_of_day + minutes) % 1440; }
};

TEST_F(AutoRestart, ALongLossGetsOneRestartAndASecondLossWithinSixHoursIsHeldBack) {
  settings.restart_after_lost = 5;
  launch();
  box.set_signal(kNone);
  tick_and_wait();
  EXPECT_EQ(popup_message(),
            "Your T-Mobile box lost its 5G signal.\r\nYour T-Mobile box lost its 4G signal.");
  press_ok();
  pass(4);
  tick_and_wait();
  EXPECT_EQ(requests_to(box, kReboot), 0);

  pass(1);
  tick_and_wait();  // five minutes without either signal
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(requests_to(box, kReboot), 1);
  EXPECT_EQ(popup_message(),
            "Kestrin restarted your T-Mobile box (no 5G or 4G signal for 5 minutes).");
  // The time is in the settings file at once.
  EXPECT_NE(file_text((*app).settings_path()).find(fill("auto_restart={}\n", {decimal(now.utc)})),
            std::string::npos);

  // The box answers again with a smaller upTime: it restarted.
  press_ok();
  pass(1);
  tick_and_wait();
  EXPECT_EQ(popup_message(), "Your T-Mobile box is back after its restart.");
  press_ok();
  box.set_signal(kBoth);
  pass(1);
  tick_and_wait();
  EXPECT_EQ(popup_message(),
            "Your T-Mobile box has its 5G signal back (4 bars).\r\nYour T-Mobile box has its 4G "
            "signal back (2 bars).");
  press_ok();

  // Lost again, for longer than the setting, within 6 hours of the restart (checks further
  // apart than the setting make no loss between them).
  box.set_signal(kNone);
  pass(30);
  tick_and_wait();
  pass(3);
  tick_and_wait();
  pass(3);
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(
      status(),
      "At {time}: Kestrin didn't restart your T-Mobile box (no 5G or 4G signal for 5 minutes) "
      "because Kestrin restarted it less than 6 hours ago.");
  EXPECT_EQ(
      (*app)->auto_restart.last_text,
      "Kestrin didn't restart your T-Mobile box (no 5G or 4G signal for 5 minutes) because Kestrin "
      "restarted it less than 6 hours ago.");

  // The guard outlives Kestrin: the time came back from the settings file.
  restart(*app);
  use_test_clock();
  ASSERT_TRUE(check_finished());
  tick_and_wait();
  pass(3);
  tick_and_wait();
  pass(3);
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(
      status(),
      "At {time}: Kestrin didn't restart your T-Mobile box (no 5G or 4G signal for 5 minutes) "
      "because Kestrin restarted it less than 6 hours ago.");
}

TEST_F(AutoRestart, TheDailyRestartWaitsForTheDialogAndABoxThatComesBackUnrestartedIsTold) {
  settings.restart_daily = daily_in(10);
  const std::string why = "daily restart at " + restart_daily_text(*settings.restart_daily);
  box.set_restart_ignored(true);  // answers the request and keeps running
  launch();
  pass(10);  // the time has come, and the settings dialog is open
  SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
  ASSERT_TRUE(dialog().visible());
  ASSERT_TRUE(pump_until([&] { return !(*app)->box_request.running; }, 15s));
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 0);
  EXPECT_EQ(status(), "At {time}: Kestrin didn't restart your T-Mobile box (" + why +
                          ") because the box settings are open.");
  click(dialog().control(BoxControl::close));
  settle();

  pass(1);
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(popup_message(), "Kestrin restarted your T-Mobile box (" + why + ").");
  press_ok();

  // Going down, the box loses its signal: part of the restart, not told.
  box.set_signal(kNone);
  pass(1);
  tick_and_wait();
  EXPECT_EQ(popup_message(), "");
  // Away for a check, then back with its upTime still counting: the missed check decides
  // nothing; still counting 5 minutes after the request, it didn't restart.
  box.add_fault(Fault::close_at_once(), kGateway);
  pass(1);
  tick_and_wait();
  EXPECT_EQ(popup_message(), "");
  box.set_signal(kBoth);
  for (int minute = 3; minute < 5; ++minute) {
    pass(1);
    tick_and_wait();
    EXPECT_EQ(popup_message(), "") << minute;
  }
  pass(1);
  tick_and_wait();
  EXPECT_EQ(popup_message(), "Your T-Mobile box didn't restart.");
  press_ok();

  // Once a day: the next checks of the morning leave the box alone.
  pass(30);
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(popup_message(), "");
}

TEST_F(AutoRestart, EachGuardHoldsTheDailyRestartBackAndSaysWhy) {
  // (Without a stored password no check runs at all, so that guard is met only natively.)
  struct Case {
    const char* reason;
    std::function<void()> before_launch;
    std::function<void()> at_the_time;
  };
  const std::int64_t hour = 3600;
  const Case cases[] = {
      // A new password on the box ends its sign-ins, so the next check signs in afresh.
      {"the box didn't accept the router password at the last sign-in", [] {},
       [&] {
         box.set_password("changed on the box");
         box.expire_tokens();
       }},
      {"Kestrin restarted it 3 times in the last 24 hours",
       [&] {
         settings.auto_restarts = {now.utc - 23 * hour, now.utc - 17 * hour, now.utc - 11 * hour};
       },
       [] {}},
      {"Kestrin restarted it less than 6 hours ago",
       [&] { settings.auto_restarts = {now.utc - 5 * hour}; }, [] {}},
      {"it has been up for less than 15 minutes",
       [&] {
         ASSERT_TRUE(
             request_restart(BoxAccess{box.address(), SecretText(kPassword), nullptr}).reached());
       },
       [] {}},
      {"the box settings have unsaved changes", [] {},
       [&] {
         SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
         // The dialog reads the box beside the window: edits wait for what it read.
         ASSERT_TRUE(pump_until([&] { return !box_action_running(**app); }, 15s));
         click(dialog().control(BoxControl::radio_24));
         ASSERT_TRUE((*app)->wifi_changed);
       }},
      // A wrong password before locks this box's sign-in; the check then finds it locked.
      {"the box has locked its sign-in", [&] { box.set_lockout_after(1); },
       [&] {
         EXPECT_FALSE(sign_in(box.address(), "wrong password"));
         box.expire_tokens();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    box.set_lockout_after(0);
    box.set_password(kPassword);
    box.pass_time(std::chrono::hours(1));  // long up again after a case that restarted it
    settings.auto_restarts.clear();
    // Two minutes ahead: the first check after the start still reads the real clock.
    settings.restart_daily = daily_in(2);
    c.before_launch();
    const int restarts_before = box.restarts();
    launch();
    pass(2);
    c.at_the_time();
    tick_and_wait();
    EXPECT_EQ(box.restarts(), restarts_before);
    EXPECT_EQ(
        status(),
        fill(
            "At {time}: Kestrin didn't restart your T-Mobile box (daily restart at {}) because {}.",
            {restart_daily_text(*settings.restart_daily), c.reason}));
    (*app)->wifi_changed = false;  // nothing to ask about at the end
    app.reset();
  }
}

TEST_F(AutoRestart, ABoxThatNeverAnswersDifferentlyWithinFiveMinutesDidNotRestart) {
  settings.restart_daily = daily_in(2);
  box.set_restart_ignored(true);
  launch();
  pass(2);
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(popup_message(), "Kestrin restarted your T-Mobile box (daily restart at " +
                                 restart_daily_text(*settings.restart_daily) + ").");
  press_ok();
  pass(4);
  tick_and_wait();
  EXPECT_EQ(popup_message(), "");
  pass(1);
  tick_and_wait();
  EXPECT_EQ(popup_message(), "Your T-Mobile box didn't restart.");
}

// A box answering without a "signal" object, for longer than the loss minutes, is not
// restarted: only a box's answer counts as a loss.
TEST_F(AutoRestart, AnAnswerWithoutASignalGetsNoRestartRequest) {
  settings.restart_after_lost = 5;
  launch();
  box.add_fault(Fault::answer(200, "{}"), kGateway, 0);
  for (int minute = 0; minute <= 12; ++minute) {
    tick_and_wait();
    pass(1);
  }
  EXPECT_EQ(requests_to(box, kReboot), 0);
  EXPECT_EQ((*app)->auto_restart.last_text, "");
}

// Gone for 7 minutes after the request, then back restarted: "back", never "didn't restart".
TEST_F(AutoRestart, ABoxAwaySevenMinutesAfterTheRequestIsBack) {
  settings.restart_after_lost = 5;
  launch();
  box.set_signal(kNone);
  tick_and_wait();
  press_ok();
  pass(5);
  tick_and_wait();
  ASSERT_EQ(box.restarts(), 1);
  EXPECT_EQ(popup_message(),
            "Kestrin restarted your T-Mobile box (no 5G or 4G signal for 5 minutes).");
  press_ok();
  box.add_fault(Fault::close_at_once(), kGateway, 0);
  for (int minute = 1; minute <= 7; ++minute) {
    pass(1);
    tick_and_wait();
    EXPECT_EQ(popup_message(), "") << minute;
  }
  box.clear_faults();
  pass(1);
  tick_and_wait();
  EXPECT_EQ(popup_message(), "Your T-Mobile box is back after its restart.");
  EXPECT_FALSE((*app)->auto_restart.pending);
}

// Set in the dialog 20 minutes after it, the daily time waits for tomorrow.
TEST_F(AutoRestart, ADailyTimeSetInTheDialogAfterItDoesNothingToday) {
  launch();
  SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
  ASSERT_TRUE(pump_until([&] { return !box_action_running(**app); }, 15s));
  const int twenty_ago = (now.minute_of_day + 1440 - 20) % 1440;
  click(dialog().control(BoxControl::restart_daily));
  type_text(dialog().control(BoxControl::restart_time), restart_daily_text(twenty_ago));
  ASSERT_EQ((*app)->watch.settings.restart_daily, twenty_ago);
  click(dialog().control(BoxControl::close));
  settle();
  for (int minute = 0; minute < 3; ++minute) {
    pass(1);
    tick_and_wait();
  }
  EXPECT_EQ(requests_to(box, kReboot), 0);
  EXPECT_EQ((*app)->auto_restart.last_text, "");
}

// A save of the dialog still on its way (the dialog closed meanwhile) holds the restart back;
// once it is over, the next check restarts. While that restart waits for its confirmation,
// the dialog's own restart says so and asks nothing.
TEST_F(AutoRestart, ARestartDuringAStalledSaveIsHeldBack) {
  settings.restart_daily = daily_in(2);
  const std::string why = "daily restart at " + restart_daily_text(*settings.restart_daily);
  launch();
  SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
  ASSERT_TRUE(pump_until([&] { return !box_action_running(**app); }, 15s));
  click(dialog().control(BoxControl::radio_24));
  box.add_fault(Fault::stall(), "/TMI/v1/network/configuration/v2?set=ap");
  // Yes to the save question, then Yes to closing while it goes on.
  say_yes_to_next_question();
  click(dialog().control(BoxControl::save));
  ASSERT_TRUE((*app)->box_request.running);
  say_yes_to_next_question();
  click(dialog().control(BoxControl::close));
  ASSERT_FALSE(dialog().visible());
  ASSERT_TRUE((*app)->box_request.running);

  pass(2);
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 0);
  EXPECT_EQ(status(), "At {time}: Kestrin didn't restart your T-Mobile box (" + why +
                          ") because the box settings are still waiting for the box.");
  ASSERT_TRUE(pump_until([&] { return !(*app)->box_request.running; }, 20s));
  pass(1);
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 1);
  ASSERT_TRUE((*app)->auto_restart.pending);

  SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
  ASSERT_TRUE(pump_until([&] { return !box_action_running(**app); }, 15s));
  click(dialog().control(BoxControl::restart));
  EXPECT_EQ(dialog().text(BoxControl::status_line),
            "Kestrin is restarting your box already; wait for it to come back.");
  EXPECT_EQ(requests_to(box, kReboot), 1);
  click(dialog().control(BoxControl::close));
}

// A restart from the dialog counts against the automatic restarts' guards.
TEST_F(AutoRestart, TheUsersOwnRestartCountsAgainstTheGuards) {
  settings.restart_after_lost = 5;
  launch();
  SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
  ASSERT_TRUE(pump_until([&] { return !box_action_running(**app); }, 15s));
  say_yes_to_next_question();
  click(dialog().control(BoxControl::restart));
  ASSERT_TRUE(pump_until([&] { return !box_action_running(**app); }, 15s));
  ASSERT_EQ(box.restarts(), 1);
  EXPECT_EQ((*app)->watch.settings.auto_restarts.size(), 1u);
  EXPECT_NE(file_text((*app).settings_path()).find("auto_restart="), std::string::npos);
  click(dialog().control(BoxControl::close));
  settle();

  box.pass_time(std::chrono::minutes(30));  // up long enough again
  box.set_signal(kNone);
  tick_and_wait();
  press_ok();
  pass(5);
  tick_and_wait();
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(status(),
            "At {time}: Kestrin didn't restart your T-Mobile box (no 5G or 4G signal for 5 "
            "minutes) because Kestrin restarted it less than 6 hours ago.");
}

// The time cannot be written to the settings file: no request goes, and the user hears why.
TEST_F(AutoRestart, ARestartWhoseTimeCannotBeSavedIsNotSent) {
  settings.restart_daily = daily_in(2);
  const std::string why = "daily restart at " + restart_daily_text(*settings.restart_daily);
  launch();
  // A folder where the file was: no save can replace it.
  const std::filesystem::path file = (*app).settings_path();
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  pass(2);
  tick_and_wait();
  std::filesystem::remove(file);
  EXPECT_EQ(requests_to(box, kReboot), 0);
  EXPECT_TRUE((*app)->watch.settings.auto_restarts.empty());
  EXPECT_TRUE((*app)->auto_restart.last_text.starts_with(
      "Kestrin didn't restart your T-Mobile box (" + why +
      ") because Kestrin couldn't save the time of the restart (Your settings couldn't be saved ("))
      << (*app)->auto_restart.last_text;
}

TEST_F(AutoRestart, TheSettingsGroupSavesAtOnceRefusesBadValuesAndSurvivesARestart) {
  launch();
  SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
  ASSERT_TRUE(dialog().visible());
  using C = BoxControl;
  EXPECT_FALSE(dialog().checked(C::restart_daily));
  EXPECT_EQ(dialog().text(C::restart_time), "04:00");
  EXPECT_FALSE(dialog().checked(C::restart_lost));
  EXPECT_EQ(dialog().text(C::restart_minutes), "15");
  const std::string saved = file_text((*app).settings_path());
  EXPECT_NE(saved.find("restart_daily=\nrestart_after_lost=\n"), std::string::npos) << saved;

  click(dialog().control(C::restart_daily));
  EXPECT_NE(file_text((*app).settings_path()).find("restart_daily=04:00\n"), std::string::npos);
  type_text(dialog().control(C::restart_time), "25:00");
  EXPECT_EQ(dialog().text(C::restart_message),
            "Type the time of the daily restart as HH:MM, for example 04:00.");
  EXPECT_NE(file_text((*app).settings_path()).find("restart_daily=04:00\n"), std::string::npos);
  type_text(dialog().control(C::restart_time), "4:30 PM");
  EXPECT_EQ(dialog().text(C::restart_message), "");
  EXPECT_NE(file_text((*app).settings_path()).find("restart_daily=16:30\n"), std::string::npos);

  click(dialog().control(C::restart_lost));
  type_text(dialog().control(C::restart_minutes), "3");
  EXPECT_EQ(dialog().text(C::restart_message),
            "Type the minutes as a whole number from 5 to 1440.");
  EXPECT_NE(file_text((*app).settings_path()).find("restart_after_lost=15\n"), std::string::npos);
  // Both refused at once: both messages, and a picture to look at, at 96 and 144 DPI.
  type_text(dialog().control(C::restart_time), "25:00");
  EXPECT_EQ(dialog().text(C::restart_message),
            "Type the time of the daily restart as HH:MM, for example 04:00. Type the minutes as a "
            "whole number "
            "from 5 to 1440.");
  screenshot_dialog("restart-refused");
  type_text(dialog().control(C::restart_time), "4:30 PM");
  EXPECT_EQ(dialog().text(C::restart_message),
            "Type the minutes as a whole number from 5 to 1440.");
  type_text(dialog().control(C::restart_minutes), "20");
  EXPECT_EQ(dialog().text(C::restart_message), "");
  EXPECT_NE(file_text((*app).settings_path()).find("restart_daily=16:30\nrestart_after_lost=20\n"),
            std::string::npos);

  restart(*app);
  ASSERT_TRUE(check_finished());
  EXPECT_EQ((*app)->watch.settings.restart_daily, 16 * 60 + 30);
  EXPECT_EQ((*app)->watch.settings.restart_after_lost, 20u);
  SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
  EXPECT_TRUE(dialog().checked(C::restart_daily));
  EXPECT_EQ(dialog().text(C::restart_time), "16:30");
  EXPECT_TRUE(dialog().checked(C::restart_lost));
  EXPECT_EQ(dialog().text(C::restart_minutes), "20");

  click(dialog().control(C::restart_daily));  // off again
  EXPECT_NE(file_text((*app).settings_path()).find("restart_daily=\nrestart_after_lost=20\n"),
            std::string::npos);
  click(dialog().control(C::close));
}

}  // namespace
}  // namespace kestrin::test
