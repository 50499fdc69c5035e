// The worker side of a check against the box simulator.

#include "watch/check_cycle.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "gateway/sign_in.h"
#include "watch/check_rules.h"

namespace kestrin {
namespace {

int count_requests(const BoxSimulator& box, std::string_view target) {
  int n = 0;
  for (const RecordedRequest& r : box.requests()) n += r.target == target;
  return n;
}

class CheckCycleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(box_.start(), std::nullopt); }
  BoxSimulator box_{BoxModel::sercomm_g4se};
};

TEST_F(CheckCycleTest, ReadsTheSignalThenSignsInAndReadsTheDevices) {
  const CheckResult result = run_check({box_.address(), "kestrin-test-password"});
  EXPECT_EQ(result.signal.has_5g, true);
  ASSERT_TRUE(result.devices) << result.devices.message();
  EXPECT_EQ(result.devices->size(), 4u);
  std::vector<std::string> order;
  for (const RecordedRequest& r : box_.requests()) order.push_back(r.method + " " + r.target);
  EXPECT_EQ(order, (std::vector<std::string>{"GET /TMI/v1/gateway?get=all", "POST /TMI/v1/auth/login",
                                             "GET /TMI/v1/network/telemetry?get=clients"}));
  EXPECT_FALSE(password_refused(result));
}

TEST_F(CheckCycleTest, ARefusedPasswordIsToldApartAndACheckWithoutSignInNeverAsks) {
  const CheckResult refused = run_check({box_.address(), "wrong"});
  EXPECT_TRUE(password_refused(refused));
  EXPECT_EQ(refused.signal.has_5g, true);  // the signal half still arrives

  const CheckResult signal_only = run_check({box_.address(), "wrong", /*sign_in=*/false});
  EXPECT_EQ(signal_only.devices.message(), kPasswordRefused);
  EXPECT_TRUE(password_refused(signal_only));
  EXPECT_EQ(signal_only.signal, refused.signal);
  EXPECT_EQ(count_requests(box_, "/TMI/v1/auth/login"), 1);  // only the first check signed in
}

TEST_F(CheckCycleTest, OtherDeviceFailuresAreNotARefusedPassword) {
  // Refused twice: once with the first token, once more after a new sign-in.
  box_.add_fault(Fault::answer(401), "/TMI/v1/network/telemetry?get=clients", 2);
  const CheckResult result = run_check({box_.address(), "kestrin-test-password"});
  EXPECT_EQ(result.devices.message(), "Your T-Mobile box wouldn't give the list of devices (answer 401).");
  EXPECT_FALSE(password_refused(result));
  EXPECT_EQ(count_requests(box_, "/TMI/v1/auth/login"), 2);
}

TEST_F(CheckCycleTest, TheWorkerFillsTheSlotBeforeItSaysItIsDone) {
  auto slot = std::make_shared<ResultSlot>();
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<CheckResult> seen;
  ASSERT_TRUE(start_check_worker({box_.address(), "kestrin-test-password"}, slot, [&] {
    std::lock_guard lock(mutex);
    seen = slot->take();  // must already be there when we are told
    finished = true;
    done.notify_one();
  }));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return finished; }));
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->devices) << seen->devices.message();
}

// The user interface thread's rules, as the main window and the soak play them.
TEST(CheckRules, OneCheckAtATimeAndNoTimerSignInAfterARefusal) {
  WatchState state;
  state.settings.router = "127.0.0.1";
  std::optional<CheckRequest> request = begin_check(state, CheckTrigger::start_up, "pw");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->address, "127.0.0.1");
  EXPECT_EQ(request->password.view(), "pw");
  EXPECT_TRUE(request->sign_in);
  EXPECT_TRUE(state.checking);
  for (const CheckTrigger trigger : {CheckTrigger::timer, CheckTrigger::check_now, CheckTrigger::new_password}) {
    EXPECT_FALSE(begin_check(state, trigger, "pw")) << "a check runs";
  }
  // Check now pressed while a check ran: the running check's refusal no longer counts.
  finish_check(state, {SignalReading{}, Message{std::string(kPasswordRefused)}}, "3:05 PM");
  EXPECT_FALSE(state.checking);
  EXPECT_FALSE(state.sign_in_refused);

  ASSERT_TRUE(begin_check(state, CheckTrigger::timer, "pw"));
  finish_check(state, {SignalReading{}, Message{std::string(kPasswordRefused)}}, "3:06 PM");
  EXPECT_TRUE(state.sign_in_refused);
  for (int tick = 0; tick < 2; ++tick) {
    request = begin_check(state, CheckTrigger::timer, "pw");
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->sign_in) << "timer checks read the signal only after a refusal";
    finish_check(state, {SignalReading{}, Message{std::string(kPasswordRefused)}}, "3:07 PM");
    EXPECT_TRUE(state.sign_in_refused);
  }
  request = begin_check(state, CheckTrigger::check_now, "pw");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->sign_in);

  // A worker that could not start leaves the way open for the next check.
  abandon_check(state);
  EXPECT_FALSE(state.checking);
  EXPECT_TRUE(begin_check(state, CheckTrigger::timer, "pw"));
}

// Checks sharing a kept token, on a clock the test moves for Kestrin and the box alike.
class KeptTokenChecks : public CheckCycleTest {
 protected:
  CheckResult check(const std::string& password = "kestrin-test-password", bool sign_in = true,
                    bool locked = false) {
    return run_check({box_.address(), password, sign_in, locked, keeper_});
  }
  void move_clocks(std::chrono::seconds by) {
    moved_ += by;
    box_.advance_clock(by);
  }
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    for (const RecordedRequest& r : box_.requests()) out.push_back(r.target);
    box_.clear_requests();
    return out;
  }
  static constexpr const char* kGateway = "/TMI/v1/gateway?get=all";
  static constexpr const char* kLogin = "/TMI/v1/auth/login";
  static constexpr const char* kClients = "/TMI/v1/network/telemetry?get=clients";
  std::chrono::seconds moved_{0};
  std::shared_ptr<TokenKeeper> keeper_ =
      std::make_shared<TokenKeeper>([this] { return std::chrono::steady_clock::now() + moved_; });
};

TEST_F(KeptTokenChecks, OneSignInPerFourteenMinutes) {
  // A check a minute for half an hour: sign-ins at 0, 14 and 28 minutes, two requests for
  // every other check, and never a refused token.
  int sign_ins = 0, requests = 0;
  for (int minute = 0; minute < 30; ++minute) {
    const CheckResult result = check();
    ASSERT_TRUE(result.devices) << "minute " << minute << ": " << result.devices.message();
    const std::vector<std::string> seen = asked();
    const bool signed_in = minute % 14 == 0;
    const std::vector<std::string> expected =
        signed_in ? std::vector<std::string>{kGateway, kLogin, kClients}
                  : std::vector<std::string>{kGateway, kClients};
    EXPECT_EQ(seen, expected) << "minute " << minute;
    sign_ins += static_cast<int>(std::count(seen.begin(), seen.end(), kLogin));
    requests += static_cast<int>(seen.size());
    move_clocks(std::chrono::seconds(60));
  }
  EXPECT_EQ(sign_ins, 3);
  EXPECT_EQ(requests, 63);
}

TEST_F(KeptTokenChecks, ATokenTheBoxNoLongerTakesAndARefusedSignIn) {
  ASSERT_TRUE(check().devices);
  asked();
  // The box restarted, or let the token go early: one new sign-in and the list again.
  box_.expire_tokens();
  const CheckResult again = check();
  ASSERT_TRUE(again.devices) << again.devices.message();
  EXPECT_EQ(asked(), (std::vector<std::string>{kGateway, kClients, kLogin, kClients}));

  // The password changed on the box: the token is refused, the sign-in too, and the check
  // says so as it always did.
  box_.set_password("changed");
  box_.expire_tokens();
  const CheckResult refused = check();
  EXPECT_EQ(refused.devices.message(), kPasswordRefused);
  EXPECT_TRUE(password_refused(refused));
  EXPECT_EQ(asked(), (std::vector<std::string>{kGateway, kClients, kLogin}));
  EXPECT_EQ(keeper_->token_for(box_.address()), std::nullopt);
}

TEST_F(KeptTokenChecks, ALockedSignInIsToldAndRepeatedWithoutAsking) {
  box_.set_lockout_after(1);
  EXPECT_EQ(check("wrong").devices.message(), kPasswordRefused);
  const CheckResult locked = check();
  EXPECT_EQ(locked.devices.message(), kSignInLocked);
  EXPECT_TRUE(password_refused(locked));
  EXPECT_TRUE(sign_in_locked(locked));
  asked();
  // The timer's checks then read the signal only and repeat what the box said.
  const CheckResult held = check("kestrin-test-password", false, true);
  EXPECT_EQ(held.devices.message(), kSignInLocked);
  EXPECT_EQ(asked(), std::vector<std::string>{kGateway});
}

}  // namespace
}  // namespace kestrin
