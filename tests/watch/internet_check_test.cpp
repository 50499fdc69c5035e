// The internet check and the weak-signal warning over whole checks: the box simulator for
// the box, the loopback probe stand-in for the web addresses.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "box_simulator.h"
#include "builders.h"
#include "history/history_file.h"
#include "probe_stand_in.h"
#include "watch/check_rules.h"
#include "watch/status_text.h"
#include "watch/tray_picture.h"

namespace kestrin {
namespace {

using namespace std::chrono_literals;

// Base time in seconds. check_at adds minute * 60 to it, so minute 48 is kStart + 2880 and the
// durations in the messages follow from the minute argument, not from how long the test runs.
constexpr std::int64_t kStart = 1'781'000'000;
constexpr char kPassword[] = "kestrin-test-password";

class InternetCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, and the addresses read below need
    // both servers to be listening.
    ASSERT_EQ(box.start(), std::nullopt);
    ASSERT_EQ(probes.start(), std::nullopt);
    probes.set("/ncsi.txt", ProbeAnswer::reply(200, "Microsoft NCSI"));
    probes.set("/connecttest.txt", ProbeAnswer::reply(200, "Microsoft Connect Test"));
    state.settings.router = box.address();
    // A probe line is the address, a bar, and the text expected in the answer. The internet check
    // itself stays off here; the tests that need it turn it on.
    state.settings.internet_probes = {probes.url("/connecttest.txt") + "|Microsoft Connect Test",
                                      probes.url("/ncsi.txt") + "|Microsoft NCSI"};
  }

  // One whole check at `minute` after the start, as the main window makes it.
  CheckOutcome check_at(int minute, const std::string& clock) {
    // The three steps share the state: begin_check makes the request from it, run_check works from
    // that request alone, and finish_check puts the result back and returns the events to tell.
    std::optional<CheckRequest> request =
        begin_check(state, CheckTrigger::timer, SecretText(kPassword));
    EXPECT_TRUE(request.has_value());
    request->probe_limits.time = 2s;
    CheckResult result = run_check(*request);
    // The time must be replaced before the history entry and finish_check use the result, or the
    // outage would be measured in the milliseconds between two calls.
    result.time = kStart + minute * 60;
    // The history entry and the signal are kept for the tests here, because the result is moved
    // into finish_check below.
    last_history = history_entry(result, state.settings, LocalMoment{result.time, 0});
    last_signal = result.signal;
    return finish_check(state, std::move(result), clock);
  }

  BoxSimulator box{BoxModel::sercomm_g4se};
  ProbeStandIn probes;
  WatchState state;
  HistoryEntry last_history;
  SignalReading last_signal;
};

// Puts the tone of an event in front of its text, so that one comparison covers the tone, the
// wording, the number of events and their order.
std::vector<std::string> texts(const CheckOutcome& outcome) {
  std::vector<std::string> out;
  for (const AlertEvent& e : outcome.events) out.push_back((e.good ? "good: " : "bad: ") + e.text);
  return out;
}

TEST_F(InternetCheck, NothingIsSentToAProbeWhileTheCheckIsOff) {
  for (int minute = 0; minute < 3; ++minute) {
    EXPECT_TRUE(texts(check_at(minute, "3:00 PM")).empty());
    // An internet that was not asked about is unknown, which differs from out: no outage may start
    // from it.
    EXPECT_EQ(last_history.internet, InternetState::unknown);
  }
  EXPECT_EQ(probes.request_count(), 0u);
  EXPECT_FALSE(history_line(last_history).ends_with(",up\n"));
}

// The outage counts from the first failing check, at minute 1. With a limit of 3, minute 2 is one
// minute in and silent, and minute 4 is three minutes in and warns.
TEST_F(InternetCheck, AnOutageOfTheSetMinutesWarnsOnceAndTellsWhenItIsBack) {
  state.settings.internet_check = true;
  state.settings.internet_warn_after = 3;
  EXPECT_TRUE(texts(check_at(0, "3:00 PM")).empty());
  EXPECT_EQ(last_history.internet, InternetState::up);
  EXPECT_TRUE(history_line(last_history).ends_with(",up\n"));
  EXPECT_EQ(probes.request_count(), 2u);  // both probes, once each

  // Neither answer counts as up: one is an error status, the other a redirect of the kind a
  // sign-in page gives.
  probes.set("/ncsi.txt", ProbeAnswer::reply(503));
  probes.set("/connecttest.txt", ProbeAnswer::reply(302, "Sign in to continue"));
  EXPECT_TRUE(texts(check_at(1, "3:01 PM")).empty());
  EXPECT_TRUE(history_line(last_history).ends_with(",out\n"));
  EXPECT_TRUE(texts(check_at(2, "3:02 PM")).empty());
  // One minute into the outage the status line doesn't mention it either; it appears there
  // together with the warning.
  EXPECT_EQ(status_text(state),
            "Checked at 3:02 PM. No devices are watched yet. Pick one in the list and check Watch "
            "this device.");
  EXPECT_EQ(
      texts(check_at(4, "3:04 PM")),
      std::vector<std::string>{
          "bad: Your T-Mobile box has signal, but the internet isn't answering (since 3:01 PM)."});
  EXPECT_EQ(status_text(state),
            "Checked at 3:04 PM, internet out since 3:01 PM. No devices are watched yet. Pick one "
            "in the list and "
            "check Watch this device.");
  const TrayView tray = tray_view_after_check(last_signal, false, state, "3:04 PM");
  EXPECT_TRUE(tray.picture.internet_out);
  EXPECT_NE(tray.tip.find(", internet out since 3:01 PM."), std::string::npos) << tray.tip;
  EXPECT_TRUE(texts(check_at(5, "3:05 PM")).empty());  // once per outage

  // The box stops answering: nothing is asked beyond it, and the outage goes on.
  const std::size_t asked = probes.request_count();
  // The fault hits the gateway request, so this check has no signal to go by. It is used up by the
  // check at minute 48, which reaches the box without anything being cleared.
  box.add_fault(Fault::answer(500), "/TMI/v1/gateway?get=all");
  EXPECT_TRUE(texts(check_at(6, "3:06 PM")).empty());
  EXPECT_EQ(probes.request_count(), asked);
  EXPECT_EQ(last_history.internet, InternetState::unknown);

  // Only one probe is mended and the other still redirects, so a single good answer is enough to
  // end the outage.
  probes.set("/ncsi.txt", ProbeAnswer::reply(200, "Microsoft NCSI"));
  // 48 - 1 = 47 minutes: the unreachable check at minute 6 neither ended the outage nor restarted
  // its count.
  EXPECT_EQ(texts(check_at(48, "3:48 PM")),
            std::vector<std::string>{"good: The internet is back (it was out for 47 minutes)."});
  EXPECT_EQ(status_text(state),
            "Checked at 3:48 PM. No devices are watched yet. Pick one in the list and check Watch "
            "this device.");
  EXPECT_FALSE(tray_view_after_check(last_signal, false, state, "3:48 PM").picture.internet_out);
  EXPECT_TRUE(texts(check_at(49, "3:49 PM")).empty());
}

TEST_F(InternetCheck, WithoutAnySignalOnlyTheLostSignalIsTold) {
  state.settings.internet_check = true;
  state.settings.internet_warn_after = 1;
  // This check sees the simulator's own 5G and 4G signal. Without it the loss below would not be a
  // change, and nothing would be told.
  check_at(0, "3:00 PM");
  box.set_signal({std::nullopt, std::nullopt});
  probes.set("/ncsi.txt", ProbeAnswer::reply(503));
  probes.set("/connecttest.txt", ProbeAnswer::reply(503));
  EXPECT_EQ(texts(check_at(1, "3:01 PM")),
            (std::vector<std::string>{"bad: Your T-Mobile box lost its 5G signal.",
                                      "bad: Your T-Mobile box lost its 4G signal."}));
  // Four minutes into the failure, well past the limit of 1, there is still no internet warning,
  // because the missing signal already explains it.
  EXPECT_TRUE(texts(check_at(5, "3:05 PM")).empty());
  EXPECT_EQ(last_history.internet, InternetState::out);  // the history keeps what was found
  EXPECT_EQ(internet_out_text(state.outage), std::nullopt);
}

// One probe never answers and the other does. With the limit of 2 seconds set in check_at, 8
// seconds leaves room for the box requests and a slow machine.
TEST_F(InternetCheck, AStalledProbeHoldsTheCheckNoLongerThanItsLimit) {
  state.settings.internet_check = true;
  probes.set("/connecttest.txt", ProbeAnswer::stalled());
  const auto start = std::chrono::steady_clock::now();
  check_at(0, "3:00 PM");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_EQ(last_history.internet, InternetState::up);  // the other probe answered meanwhile
}

TEST_F(InternetCheck, ProbeLinesThatDoNotReadAreNamedInTheStatusLine) {
  state.settings.internet_check = true;
  // Added as a third line after two good ones, so the check can still find the internet up. The
  // message quotes the address without the bar and the expected text.
  state.settings.internet_probes.push_back("https://example.org/|x");
  check_at(0, "3:00 PM");
  EXPECT_EQ(
      status_text(state),
      "Checked at 3:00 PM. The internet probe \"https://example.org/\" isn't a plain http:// "
      "address, so Kestrin "
      "ignores it. No devices are watched yet. Pick one in the list and check Watch this device.");
  EXPECT_EQ(last_history.internet, InternetState::up);
}

// The weak spell starts at minute 0 and reaches its 10 minutes at minute 10, across the
// unreachable check at minute 8. The first good check, at minute 12, stays silent and the second,
// at minute 13, tells.
TEST_F(InternetCheck, AWeakSignalThatLastsWarnsOnceAndGoodAgainAfterTwoGoodChecks) {
  state.settings.weak_signal_bars = 2;
  state.settings.weak_signal_minutes = 10;
  SimCell weak;
  weak.bars = 1;
  SimCell good;
  good.bars = 3;
  // With no 4G cell, the 5G bars alone decide: 1 is weak against the setting of 2, and 3 is good.
  box.set_signal({weak, std::nullopt});
  EXPECT_TRUE(texts(check_at(0, "3:00 PM")).empty());
  EXPECT_TRUE(texts(check_at(5, "3:05 PM")).empty());
  box.add_fault(Fault::answer(500),
                "/TMI/v1/gateway?get=all");  // unreachable: neither counts nor resets
  EXPECT_TRUE(texts(check_at(8, "3:08 PM")).empty());
  EXPECT_EQ(texts(check_at(10, "3:10 PM")),
            std::vector<std::string>{
                "bad: Your T-Mobile box's signal has been weak (1 bars) for 10 minutes."});
  EXPECT_TRUE(texts(check_at(11, "3:11 PM")).empty());
  box.set_signal({good, std::nullopt});
  EXPECT_TRUE(texts(check_at(12, "3:12 PM")).empty());
  EXPECT_EQ(texts(check_at(13, "3:13 PM")),
            std::vector<std::string>{"good: Your T-Mobile box's signal is good again (3 bars)."});
}

}  // namespace
}  // namespace kestrin
