// The internet check and the weak-signal warning in the running program: the box simulator
// for the box, the loopback probe stand-in for the web addresses. The checks' clock is moved
// by the test's worker, so minutes pass at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "alerts/tray_icon.h"
#include "box_simulator.h"
#include "history/history_file.h"
#include "internet/internet_settings.h"
#include "persist/password_store.h"
#include "persist/settings.h"
#include "probe_stand_in.h"
#include "ui/alert_window.h"
#include "ui/check_scheduling.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"
#include "watch/check_cycle.h"

namespace kestrin::test {
namespace {

using namespace std::chrono_literals;

// Has to equal the password the simulator expects, because start_watching stores it as the router
// password that the checks log in with.
constexpr char kPassword[] = "kestrin-test-password";  // the simulator's own
// Base of the made-up clock, in seconds: a check at minute 4 is stamped kStart + 240.
constexpr std::int64_t kStart = 1'781'000'000;

// Each test sets up the simulators and settings, calls start_watching once, then steps through
// time with check_at. A check is a real run_check against the loopback servers on its own thread;
// only its time stamp is replaced, so outage and weak-signal lengths follow `minute` and not the
// real clock.
class InternetWatching : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stored password outlives a test. One left behind would let make_app begin a check before
    // start_worker is replaced.
    forget_router_password();
    ASSERT_EQ(box.start(), std::nullopt);
    ASSERT_EQ(probes.start(), std::nullopt);
    probes.set("/connecttest.txt", ProbeAnswer::reply(200, "Microsoft Connect Test"));
    probes.set("/ncsi.txt", ProbeAnswer::reply(200, "Microsoft NCSI"));
    settings.router = box.address();
    settings.every = 3600;  // the ticks come from the test
    settings.sound = false;
    settings.notification = false;
    settings.internet_probes = {probes.url("/connecttest.txt") + "|Microsoft Connect Test",
                                probes.url("/ncsi.txt") + "|Microsoft NCSI"};
  }
  void TearDown() override {
    // The worker thread is detached and uses this fixture, so it can't be joined; a running check
    // has to end before the program and the fixture go away. `app` is null when a test stopped
    // before making it.
    if (app) pump_until([&] { return !(*app)->watch.checking; }, 15s);
    app.reset();
    forget_router_password();
  }

  // The program in the tray, each check's time `minute` minutes after the start; the first
  // check at minute 0.
  void start_watching() {
    TestAppOptions options;
    options.arguments = {"kestrin.exe", "--tray"};
    options.settings = settings;
    app = make_app(options);  // no password yet: no check starts
    ASSERT_TRUE(app);
    (*app)->start_worker = [this](CheckRequest request, std::shared_ptr<ResultSlot> slot,
                                  std::function<void()> finished) {
      request.probe_limits.time = 2s;  // a stalled probe holds each check this long
      std::thread([this, request = std::move(request), slot, finished] {
        CheckResult result = run_check(request);
        // Replaces the real time after the check has run. `minute` is read here, at the end of the
        // check, so it must not change until the check has finished.
        result.time = kStart + minute * 60;
        // The result goes into the slot before finished() tells the program to fetch it.
        slot->put(std::move(result));
        finished();
      }).detach();
      return true;
    };
    // Stored only now, with the worker replaced, so that the very first check already runs on the
    // test's clock.
    ASSERT_EQ(store_router_password(kPassword), std::nullopt);
    check_at(0);
  }
  bool check_finished() {
    // The limit has to stay well above the 2 seconds a stalled probe can take.
    return pump_until([&] { return !(*app)->watch.checking; }, 15s);
  }
  void check_at(int at) {
    minute = at;
    // SendMessageW returns only once the window has handled the tick, so the wait below sees a
    // check already begun instead of an idle program.
    SendMessageW(main().hwnd(), WM_TIMER, kCheckTimerId, 0);
    ASSERT_TRUE(check_finished());
  }

  Window& main() { return *(*app)->main_window; }
  Window& popup() { return *(*app)->alert_window; }
  std::string popup_message() { return popup().text(AlertControl::message_box); }
  void press_ok() {
    click(popup().control(AlertControl::ok));
    settle();
  }
  std::vector<HistoryEntry> history() { return read_history((*app)->history_path); }

  BoxSimulator box{BoxModel::sercomm_g4se};
  ProbeStandIn probes;
  Settings settings;
  std::unique_ptr<TestApp> app;
  // Written by the test's thread and read by the worker's, hence atomic.
  std::atomic<int> minute = 0;
};

TEST_F(InternetWatching, NothingGoesToTheProbesWhileTheCheckIsOff) {
  start_watching();
  check_at(1);
  check_at(2);
  EXPECT_EQ(probes.request_count(), 0u);
  for (const HistoryEntry& entry : history()) EXPECT_EQ(entry.internet, InternetState::unknown);
}

TEST_F(InternetWatching, TheMainWindowsOptionsAreSavedAtOnce) {
  start_watching();
  // Reads the file afresh at each call, so the expectations are about what was written and not
  // about the live settings.
  const auto saved = [&] { return load_settings((*app)->settings_path); };
  EXPECT_FALSE(main().checked(MainControl::internet_box));
  click(main().control(MainControl::internet_box));
  EXPECT_TRUE(saved().internet_check);
  check_at(1);
  EXPECT_EQ(probes.request_count(), 2u);  // the next check asks the probes
  click(main().control(MainControl::internet_box));
  EXPECT_FALSE(saved().internet_check);

  // Off, the boxes offer the usual figures; turned on, they are saved.
  EXPECT_FALSE(main().checked(MainControl::weak_box));
  EXPECT_EQ(main().text(MainControl::weak_bars_box), "2");
  EXPECT_EQ(main().text(MainControl::weak_minutes_box), "10");
  EXPECT_EQ(saved().weak_signal_bars, std::nullopt);
  click(main().control(MainControl::weak_box));
  EXPECT_EQ(saved().weak_signal_bars, 2u);
  EXPECT_EQ(saved().weak_signal_minutes, 10u);
  // A figure out of its range is refused beside the boxes and changes nothing.
  main().set_text(MainControl::weak_bars_box, "6");
  EXPECT_EQ(saved().weak_signal_bars, 2u);
  const std::string refusal = parse_weak_signal_bars("6").message();
  ASSERT_FALSE(refusal.empty());
  EXPECT_EQ(main().text(MainControl::weak_message), refusal);
  main().set_text(MainControl::weak_bars_box, "3");
  EXPECT_EQ(main().text(MainControl::weak_message), "");
  main().set_text(MainControl::weak_minutes_box, "45");
  EXPECT_EQ(saved().weak_signal_bars, 3u);
  EXPECT_EQ(saved().weak_signal_minutes, 45u);
  click(main().control(MainControl::weak_box));
  EXPECT_EQ(saved().weak_signal_bars, std::nullopt);
  EXPECT_EQ(saved().weak_signal_minutes, std::nullopt);
}

// Checks run at minutes 0, 1, 2, 4, 5 and 48; the probes fail from minute 1 and one of them
// recovers before minute 48.
TEST_F(InternetWatching, AnOutageWarnsOnceAndTellsWhenTheInternetIsBack) {
  settings.internet_check = true;
  settings.internet_warn_after = 3;
  start_watching();
  EXPECT_EQ(probes.request_count(), 2u);
  EXPECT_FALSE(popup().visible());

  // The two probes fail in different ways, one by never answering and one with an error status;
  // together they count as an outage.
  probes.set("/connecttest.txt", ProbeAnswer::stalled());
  probes.set("/ncsi.txt", ProbeAnswer::reply(503));
  check_at(1);
  check_at(2);
  EXPECT_FALSE(popup().visible());
  // The third failed check, three minutes after the first one at minute 1.
  check_at(4);
  ASSERT_TRUE(popup().visible());
  const std::string warning = popup_message();
  EXPECT_TRUE(
      warning.starts_with("Your T-Mobile box has signal, but the internet isn't answering (since "))
      << warning;
  const std::string status = main().text(MainControl::status_line);
  EXPECT_NE(status.find(", internet out since "), std::string::npos) << status;
  EXPECT_TRUE((*app)->tray->view().picture.internet_out);
  EXPECT_NE((*app)->tray->view().tip.find(", internet out since "), std::string::npos);
  // Takes the pop-up down, so that a visible one after the next check could only be a new warning.
  press_ok();
  check_at(5);
  EXPECT_FALSE(popup().visible());  // once per outage

  // Only this probe recovers while the other still stalls: one right answer is enough for the
  // internet to be back.
  probes.set("/ncsi.txt", ProbeAnswer::reply(200, "Microsoft NCSI"));
  check_at(48);
  ASSERT_TRUE(popup().visible());
  // Counted from the first failed check, not from the warning: 48 - 1 = 47.
  EXPECT_EQ(popup_message(), "The internet is back (it was out for 47 minutes).");
  EXPECT_FALSE((*app)->tray->view().picture.internet_out);
  EXPECT_EQ(main().text(MainControl::status_line).find("internet out"), std::string::npos);

  std::vector<std::string> column;
  for (const HistoryEntry& entry : history()) column.emplace_back(internet_column(entry.internet));
  // One entry for each check. Minutes 1 and 2 are already "out", although the warning waited until
  // minute 4.
  EXPECT_EQ(column, (std::vector<std::string>{"up", "out", "out", "out", "out", "up"}));
}

TEST_F(InternetWatching, AWeakSignalThatLastsIsToldAndSoIsItsEnd) {
  settings.weak_signal_bars = 2;
  settings.weak_signal_minutes = 10;
  // Set before the first check, so the weak spell begins at minute 0 with 1 bar, under the limit
  // of 2. Minute 9 is then still too early and minute 10 is just long enough.
  box.set_signal({SimCell{1, -110, 0, -15, {"n41"}, 77}, std::nullopt});
  start_watching();
  check_at(9);
  EXPECT_FALSE(popup().visible());
  check_at(10);
  ASSERT_TRUE(popup().visible());
  EXPECT_EQ(popup_message(), "Your T-Mobile box's signal has been weak (1 bars) for 10 minutes.");
  press_ok();
  box.set_signal({SimCell{3, -95, 12, -10, {"n41"}, 77}, std::nullopt});
  // The first good check says nothing yet; the message comes with the second one, at minute 12.
  check_at(11);
  EXPECT_FALSE(popup().visible());
  check_at(12);
  ASSERT_TRUE(popup().visible());
  EXPECT_EQ(popup_message(), "Your T-Mobile box's signal is good again (3 bars).");
}

}  // namespace
}  // namespace kestrin::test
