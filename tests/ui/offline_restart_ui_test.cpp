// Restarting the box after a long internet outage, in the running program: the box simulator
// keeps its signal while the loopback probe stand-in fails every probe, on a clock the test
// moves (the checks' times and the restart's clock alike). And the choice in the box settings
// dialog, which is only open to the user while the internet check is on.

#include <gtest/gtest.h>

#include <thread>

#include "autorestart/auto_restart.h"
#include "base/text.h"
#include "box_simulator.h"
#include "internet/internet_settings.h"
#include "persist/password_store.h"
#include "probe_stand_in.h"
#include "ui/alert_window.h"
#include "ui/box_settings_window.h"
#include "ui/main_window.h"
#include "ui/png_file.h"
#include "ui/restart_test_support.h"
#include "ui/ui_test_support.h"
#include "watch/check_cycle.h"

namespace kestrin::test {
namespace {

constexpr char kPassword[] = "kestrin-test-password";  // the simulator's own
constexpr const char* kReboot = kRebootTarget;
constexpr char kHeldBackTooSoon[] =
    "At {time}: Kestrin didn't restart your T-Mobile box (internet out for 5 minutes) because "
    "Kestrin restarted it less than 6 hours ago.";
constexpr char kNeedsInternetCheck[] = "Turn on the internet check in the main window to use this.";

const SimSignal kBoth{SimCell{4, -95, 12, -10, {"n41"}, 77}, SimCell{2, -95, 12, -10, {"b66"}, 88}};

class OfflineRestart : public ClockedProgram {
 protected:
  void SetUp() override {
    ClockedProgram::SetUp();
    ASSERT_EQ(probes.start(), std::nullopt);
    box.set_signal(kBoth);
    // Both probes fail: one answers with an error, the other with a page of its own.
    probes.set("/connecttest.txt", ProbeAnswer::reply(503));
    probes.set("/ncsi.txt", ProbeAnswer::reply(200, "Sign in to the hotel's Wi-Fi"));
    settings.internet_probes = {probes.url("/connecttest.txt") + "|Microsoft Connect Test",
                                probes.url("/ncsi.txt") + "|Microsoft NCSI"};
  }

  // The program in the tray; the first check at the test's minute 0.
  void launch() {
    make_program();  // no password yet: no check starts
    // Each check carries the test's time, so that the outage warning counts its minutes too.
    (*app)->start_worker = [this](CheckRequest request, std::shared_ptr<ResultSlot> slot,
                                  std::function<void()> finished) {
      std::thread([request = std::move(request), slot, finished, time = now.utc] {
        CheckResult result = run_check(request);
        result.time = time;
        slot->put(std::move(result));
        finished();
      }).detach();
      return true;
    };
    ASSERT_EQ(store_router_password(kPassword), std::nullopt);
    tick_and_wait();
  }
  Settings saved() { return load_settings((*app).settings_path()); }

  ProbeStandIn probes;
};

TEST_F(OfflineRestart, ALongOutageWithTheSignalThereGetsOneRestartAndItsConfirmation) {
  settings.internet_check = true;
  settings.internet_warn_after = 3;
  settings.restart_after_offline = 5;
  launch();
  EXPECT_EQ(probes.request_count(), 2u);
  pass(3);
  tick_and_wait();
  EXPECT_EQ(without_clock(popup_message()),
            "Your T-Mobile box has signal, but the internet isn't answering (since {time}).");
  press_ok();
  pass(1);
  tick_and_wait();
  EXPECT_EQ(requests_to(box, kReboot), 0);

  pass(1);
  tick_and_wait();  // five minutes without internet
  EXPECT_EQ(requests_to(box, kReboot), 1);
  EXPECT_EQ(box.restarts(), 1);
  EXPECT_EQ(popup_message(), "Kestrin restarted your T-Mobile box (internet out for 5 minutes).");
  EXPECT_EQ(saved().auto_restarts, std::vector<std::int64_t>{now.utc});
  press_ok();

  // Back with a smaller upTime: it restarted.
  pass(1);
  tick_and_wait();
  EXPECT_EQ(popup_message(), "Your T-Mobile box is back after its restart.");
  press_ok();

  // The internet stays out: counted afresh from the request, and then held back by the
  // guard, never asked again.
  check_each_minute(8);
  EXPECT_EQ(requests_to(box, kReboot), 1);
  EXPECT_EQ(status(), kHeldBackTooSoon);
}

// A box that answers the request with an error is told so once, and not asked again at the
// checks that follow while the internet stays out.
TEST_F(OfflineRestart, ABoxThatAnswersTheRequestWithAnErrorIsAskedOnce) {
  settings.internet_check = true;
  settings.restart_after_offline = 5;
  box.add_fault(Fault::answer(500, "{}"), kReboot, 0);
  launch();
  pass(5);
  tick_and_wait();
  EXPECT_EQ(requests_to(box, kReboot), 1);
  EXPECT_EQ((*app)->auto_restart.last_text,
            "Kestrin asked your T-Mobile box to restart, and it answered 500.");
  // Past the time the box had to show that it restarted, and as long again.
  check_each_minute(12);
  EXPECT_EQ(requests_to(box, kReboot), 1);
  // Some boxes restart all the same: the answered request counts against the guards.
  EXPECT_EQ(status(), kHeldBackTooSoon);
}

// A box without signal has no internet to give: the lost signal's own rules hold, and the
// outage of the internet neither counts nor restarts.
TEST_F(OfflineRestart, ABoxWithoutSignalIsNotRestartedForTheInternet) {
  settings.internet_check = true;
  settings.restart_after_offline = 5;
  launch();
  box.set_signal({});
  check_each_minute(12);
  EXPECT_EQ(requests_to(box, kReboot), 0);
}

TEST_F(OfflineRestart, WithTheInternetCheckOffNothingIsAskedAndTheChoiceSaysWhy) {
  settings.restart_after_offline = 5;
  launch();
  check_each_minute(12);
  EXPECT_EQ(probes.request_count(), 0u);
  EXPECT_EQ(requests_to(box, kReboot), 0);
  EXPECT_EQ((*app)->auto_restart.last_text, "");

  using C = BoxControl;
  open_dialog();
  EXPECT_TRUE(dialog().checked(C::restart_offline));
  EXPECT_EQ(dialog().text(C::restart_offline_minutes), "5");
  EXPECT_FALSE(IsWindowEnabled(dialog().control(C::restart_offline)));
  EXPECT_FALSE(IsWindowEnabled(dialog().control(C::restart_offline_minutes)));
  EXPECT_EQ(dialog().text(C::restart_offline_message), kNeedsInternetCheck);
  screenshot_dialog("offline-restart-off");

  // Turned on in the main window, the choice opens as soon as the dialog is active again.
  SetActiveWindow(main().hwnd());
  click(main().control(MainControl::internet_box));
  ASSERT_TRUE(saved().internet_check);
  SetActiveWindow(dialog().hwnd());
  pump();
  EXPECT_TRUE(IsWindowEnabled(dialog().control(C::restart_offline)));
  EXPECT_TRUE(IsWindowEnabled(dialog().control(C::restart_offline_minutes)));
  EXPECT_EQ(dialog().text(C::restart_offline_message), "");
  EXPECT_EQ(saved().restart_after_offline, 5u);
  click(dialog().control(C::close));
}

TEST_F(OfflineRestart, TheChoiceSavesAtOnceRefusesBadMinutesAndSurvivesARestart) {
  settings.internet_check = true;
  launch();
  using C = BoxControl;
  open_dialog();
  EXPECT_FALSE(dialog().checked(C::restart_offline));
  EXPECT_EQ(dialog().text(C::restart_offline_minutes), "15");
  EXPECT_TRUE(IsWindowEnabled(dialog().control(C::restart_offline)));
  EXPECT_EQ(dialog().text(C::restart_offline_message), "");
  EXPECT_NE(file_text((*app).settings_path()).find("restart_after_offline=\n"), std::string::npos);

  // From the keyboard: Alt+O ticks it, and Tab goes on to its minutes.
  SetForegroundWindow(dialog().hwnd());
  ASSERT_TRUE(pump_until([&] { return focused() == dialog().control(C::info_text); }));
  PostMessageW(focused(), WM_SYSCHAR, L'o', LPARAM{1} << 29);  // bit 29: Alt is down
  pump();
  EXPECT_TRUE(dialog().checked(C::restart_offline));
  EXPECT_EQ(focused(), dialog().control(C::restart_offline));
  press_key(VK_TAB);
  EXPECT_EQ(focused(), dialog().control(C::restart_offline_minutes));
  EXPECT_NE(file_text((*app).settings_path()).find("restart_after_offline=15\n"),
            std::string::npos);
  const std::string refusal = "Type the minutes as a whole number from 5 to 1440.";
  for (const char* refused : {"4", "1441", "", "ten"}) {
    SCOPED_TRACE(refused);
    type_text(dialog().control(C::restart_offline_minutes), refused);
    EXPECT_EQ(dialog().text(C::restart_message), refusal);
    EXPECT_EQ(dialog().text(C::restart_offline_message), "");
    EXPECT_EQ(saved().restart_after_offline, 15u);
  }
  // Both minutes boxes refused: the same words, said once; with the daily time, both reasons.
  click(dialog().control(C::restart_lost));
  type_text(dialog().control(C::restart_minutes), "3");
  EXPECT_EQ(dialog().text(C::restart_message), refusal);
  click(dialog().control(C::restart_daily));
  type_text(dialog().control(C::restart_time), "25:00");
  EXPECT_EQ(dialog().text(C::restart_message),
            "Type the time of the daily restart as HH:MM, for example 04:00. " + refusal);
  screenshot_dialog("offline-restart-refused");
  click(dialog().control(C::restart_daily));
  click(dialog().control(C::restart_lost));
  EXPECT_EQ(dialog().text(C::restart_message), refusal);
  EXPECT_EQ(saved().restart_daily, std::nullopt);
  EXPECT_EQ(saved().restart_after_lost, std::nullopt);
  for (const auto& [typed, minutes] : {std::pair{"5", 5u}, {"1440", 1440u}, {" 45 ", 45u}}) {
    type_text(dialog().control(C::restart_offline_minutes), typed);
    EXPECT_EQ(dialog().text(C::restart_message), "");
    EXPECT_EQ(saved().restart_after_offline, minutes) << typed;
  }
  // Unticked with a refused figure in the box: off, and nothing to refuse.
  type_text(dialog().control(C::restart_offline_minutes), "4");
  click(dialog().control(C::restart_offline));
  EXPECT_EQ(dialog().text(C::restart_message), "");
  EXPECT_EQ(saved().restart_after_offline, std::nullopt);
  click(dialog().control(C::restart_offline));
  type_text(dialog().control(C::restart_offline_minutes), "45");
  EXPECT_NE(file_text((*app).settings_path()).find("restart_after_offline=45\n"),
            std::string::npos);
  click(dialog().control(C::close));

  restart(*app);
  ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 15s));
  EXPECT_EQ((*app)->watch.settings.restart_after_offline, 45u);
  open_dialog();
  EXPECT_TRUE(dialog().checked(C::restart_offline));
  EXPECT_EQ(dialog().text(C::restart_offline_minutes), "45");
  click(dialog().control(C::close));
}

}  // namespace
}  // namespace kestrin::test
