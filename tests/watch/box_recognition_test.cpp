// Checks against the simulator and small stand-ins: the router password goes only to a box
// that answers as one, the box it was last accepted by, at a home address; a box that moves
// port is found again; a kept token lasts its lifetime on the box's clock whatever that
// clock says; and workers without a token sign in once between them.

#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "box_simulator.h"
#include "gateway/box_gate.h"
#include "gateway/sign_in.h"
#include "platform/socket.h"
#include "watch/check_cycle.h"

namespace kestrin {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "kestrin-test-password";
constexpr char kGateway[] = "/TMI/v1/gateway?get=all";
constexpr char kLogin[] = "/TMI/v1/auth/login";
constexpr char kClients[] = "/TMI/v1/network/telemetry?get=clients";

int count(const BoxSimulator& box, std::string_view target) {
  const std::vector<RecordedRequest> requests = box.requests();
  return static_cast<int>(
      std::count_if(requests.begin(), requests.end(),
                    [&](const RecordedRequest& r) { return r.target == target; }));
}

int with_token(const BoxSimulator& box) {
  const std::vector<RecordedRequest> requests = box.requests();
  return static_cast<int>(std::count_if(
      requests.begin(), requests.end(),
      [](const RecordedRequest& r) { return r.header("authorization").has_value(); }));
}

std::string not_a_box(const std::string& address, bool answer_404 = false) {
  return fill(
      "Something answers at {}, but it isn't a T-Mobile box, so Kestrin didn't send your "
      "router password{}",
      {address,
       answer_404 ? " (answer 404). If your box is newer, try its address with :8080." : "."});
}

// Each case starts with a gate that asks for no particular box, as the program's start does
// with an empty `box_id`, and with the system's own resolver.
class Recognition : public ::testing::Test {
 protected:
  void SetUp() override {
    box_gate().expect_box("");
    allow_public_router(false);
    set_socket_seams({});
    ASSERT_EQ(box_.start(), std::nullopt);
  }
  void TearDown() override {
    set_socket_seams({});
    allow_public_router(false);
  }
  CheckResult check() { return run_check({box_.address(), kPassword, true, false, keeper_}); }

  BoxSimulator box_{BoxModel::sercomm_g4se};
  std::shared_ptr<TokenKeeper> keeper_ = std::make_shared<TokenKeeper>();
};

// A hotel's router, a web page, an empty answer: ten checks send no password and no kept
// token, keep the last device list's place, and a box that answers again is used at once.
TEST_F(Recognition, SomethingThatIsNotABoxNeverGetsThePassword) {
  ASSERT_TRUE(check().devices);  // a token is kept now
  struct Case {
    const char* what;
    Fault fault;
    bool answer_404;
  };
  const Case cases[] = {
      {"404", Fault::answer(404, "<html>Not Found</html>"), true},
      {"a web page", Fault::answer(200, "<html><body>Welcome to the hotel</body></html>"), false},
      {"an empty object", Fault::answer(200, "{}"), false},
      {"a device but no signal", Fault::answer(200, R"({"device":{"serial":"X"}})"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box_.clear_faults();
    box_.clear_requests();
    box_.add_fault(c.fault, kGateway, 0);
    for (int i = 0; i < 10; ++i) {
      const CheckResult result = check();
      EXPECT_EQ(result.devices.message(), not_a_box(box_.address(), c.answer_404));
    }
    EXPECT_EQ(count(box_, kGateway), 10);
    EXPECT_EQ(count(box_, kLogin), 0);
    EXPECT_EQ(with_token(box_), 0);
    // The dialog's actions ask the same gate.
    EXPECT_EQ(sign_in(box_.address(), kPassword).message(),
              not_a_box(box_.address(), c.answer_404));
    EXPECT_EQ(count(box_, kLogin), 0);
  }
  box_.clear_faults();
  ASSERT_TRUE(check().devices);
}

// After a good sign-in the box's serial number is the one the password belongs to: another
// box at the address gets nothing until the password is stored anew.
TEST_F(Recognition, ADifferentBoxGetsNoPasswordUntilItIsStoredAnew) {
  ASSERT_TRUE(check().devices);
  EXPECT_EQ(box_gate().expected_box(), "XXXXXXXXX");  // the G4SE sample's serial

  const std::string address = box_.address();
  box_.stop();
  BoxSimulator other(BoxModel::arcadyan_kvd21);
  ASSERT_EQ(other.start(address), std::nullopt);
  for (int i = 0; i < 3; ++i) {
    const CheckResult result = run_check({address, kPassword, true, false, keeper_});
    EXPECT_EQ(result.devices.message(),
              fill("A different box answers at {} (KVD21 123456789B), so Kestrin didn't send your "
                   "router password. If you replaced your box, type the router password again.",
                   {address}));
    EXPECT_TRUE(result.signal.has_5g.has_value());  // the signal is still read
  }
  EXPECT_EQ(count(other, kLogin), 0);
  EXPECT_EQ(with_token(other), 0);

  // The password dialog's save accepts it, the same password too.
  box_gate().accept_new_box();
  keeper_->new_password();
  ASSERT_TRUE(run_check({address, kPassword, true, false, keeper_}).devices);
  EXPECT_EQ(count(other, kLogin), 1);
  EXPECT_EQ(box_gate().expected_box(), "123456789B");
}

TEST_F(Recognition, ABoxThatSendsNoIdentityIsAcceptedAsBefore) {
  ASSERT_TRUE(check().devices);
  box_.add_fault(Fault::answer(200, R"({"device":{"model":"X"},"signal":{}})"), kGateway);
  EXPECT_TRUE(check().devices);
  EXPECT_EQ(box_gate().expected_box(), "XXXXXXXXX");
}

// A name that resolves beyond the home network, or a connection that turns out to go there,
// gets no password; `allow_public_router` lifts that. The seams make the loopback simulator
// look like a public address, so nothing leaves this machine.
TEST_F(Recognition, OnlyHomeAddressesGetThePassword) {
  const std::string box_address = box_.address();
  set_socket_seams(
      {[box_address](const std::string& host) -> std::optional<std::vector<std::string>> {
         if (host == "box.example") return std::vector<std::string>{box_address};
         return std::nullopt;
       },
       [](const std::string& peer) {
         return peer.starts_with("127.") ? std::string("203.0.113.7") : peer;
       }});
  for (const std::string& address : {std::string("box.example"), box_address}) {
    SCOPED_TRACE(address);
    box_.clear_requests();
    const CheckResult result = run_check({address, kPassword, true, false, keeper_});
    EXPECT_EQ(result.devices.message(),
              fill("Kestrin won't send your router password to {}: it isn't on your home network.",
                   {address}));
    EXPECT_EQ(count(box_, kLogin), 0);
    EXPECT_EQ(count(box_, kGateway), 1);  // the signal still comes: it carries no secret
  }
  allow_public_router(true);
  box_.clear_requests();
  EXPECT_TRUE(run_check({"box.example", kPassword, true, false, keeper_}).devices);
  EXPECT_EQ(count(box_, kLogin), 1);
}

TEST(HomeAddress, TheRanges) {
  for (const char* home : {"127.0.0.1", "127.200.1.1", "10.0.0.1", "172.16.0.1", "172.31.255.254",
                           "192.168.12.1", "169.254.3.4", "::1", "fd00::1", "fc12:3456::1",
                           "fe80::1", "fe80::1%12", "febf::1", "::ffff:192.168.12.1"}) {
    EXPECT_TRUE(is_home_address(home)) << home;
  }
  for (const char* away :
       {"8.8.8.8", "172.15.255.255", "172.32.0.1", "192.169.0.1", "11.0.0.1", "100.64.0.1",
        "2001:db8::1", "fec0::1", "::ffff:8.8.8.8", "::", "", "box.lan", "192.168.12"}) {
    EXPECT_FALSE(is_home_address(away)) << away;
  }
}

// Each address of a name is tried in turn: the first refuses, the second is the box.
TEST_F(Recognition, EachAddressOfANameIsTried) {
  const std::string box_address = box_.address();
  set_socket_seams(
      {[box_address](const std::string& host) -> std::optional<std::vector<std::string>> {
         if (host != "box.lan") return std::nullopt;
         return std::vector<std::string>{"127.63.0.9", box_address};
       },
       nullptr});
  EXPECT_TRUE(run_check({"box.lan", kPassword, true, false, keeper_}).devices);
}

// A box moved from port 80 to 8080 while Kestrin runs (a firmware update overnight) is found
// at the next check, and 8080 is remembered.
TEST_F(Recognition, ABoxMovedToAnotherPortIsFoundAtTheNextCheck) {
  ASSERT_TRUE(check().devices);
  const std::string address = box_.address();
  box_.stop();
  BoxSimulator moved(BoxModel::sercomm_g4se);
  ASSERT_EQ(moved.start(address, 8080), std::nullopt);
  const CheckResult found = run_check({address, kPassword, true, false, keeper_});
  ASSERT_TRUE(found.devices) << found.devices.message();
  ASSERT_FALSE(moved.requests().empty());
  EXPECT_EQ(moved.requests().front().header("host"), address + ":8080");
  // And back again: the other port is tried once more.
  moved.stop();
  BoxSimulator back(BoxModel::sercomm_g4se);
  ASSERT_EQ(back.start(address, 80), std::nullopt);
  EXPECT_TRUE(run_check({address, kPassword, true, false, keeper_}).devices);
  EXPECT_EQ(back.requests().front().header("host"), address);
}

// The box's clock hours or minutes off the PC's: a check a minute for an hour signs in at
// minutes 0, 14, 28, 42 and 56, with the boxes' JWT tokens and with a plain token whose
// lifetime comes from "expiration" and the answer's Date.
TEST_F(Recognition, OneSignInPerFourteenMinutesWhateverTheBoxClockSays) {
  for (const bool jwt : {true, false}) {
    for (const int offset : {-3000, -899, -600, 0, 600}) {
      SCOPED_TRACE(fill("{} s, {}", {decimal(offset), jwt ? "JWT" : "plain token"}));
      BoxSimulator box(BoxModel::sercomm_g4se);
      ASSERT_EQ(box.start(), std::nullopt);
      if (!jwt) box.set_fixed_token("plain-token-of-the-box-0123456789");
      box.advance_clock(std::chrono::seconds(offset));
      std::chrono::seconds moved{0};
      const auto keeper = std::make_shared<TokenKeeper>(
          [&moved] { return std::chrono::steady_clock::now() + moved; });
      for (int minute = 0; minute < 60; ++minute) {
        const CheckResult result = run_check({box.address(), kPassword, true, false, keeper});
        ASSERT_TRUE(result.devices) << "minute " << minute << ": " << result.devices.message();
        moved += 60s;
        box.advance_clock(60s);
      }
      EXPECT_EQ(count(box, kLogin), 5);
      EXPECT_EQ(count(box, kClients), 60);  // never a refused token
    }
  }
}

// Two workers with no token: one signs in, the other waits for it and takes its token; when
// the box then forgets that token, one signs in again for both.
TEST_F(Recognition, TwoWorkersWithoutATokenSignInOnce) {
  ASSERT_EQ(may_send_password(box_.address()), std::nullopt);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    box_.clear_requests();
    // A slow sign-in, so that the second worker comes while the first one waits for it.
    box_.add_fault(Fault::trickle(16, 20ms), kLogin);
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
      workers.emplace_back([&] {
        good += run_check({box_.address(), kPassword, true, false, keeper_}).devices.ok();
      });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(good, 2);
    EXPECT_EQ(count(box_, kLogin), 1);
    box_.expire_tokens();
  }
}

// A password stored while a sign-in with the old one runs wins: that sign-in's token is not
// kept, and a thread waiting for it signs in itself.
TEST(TokenKeeperClaims, ANewPasswordWinsOverASignInStillRunning) {
  TokenKeeper keeper;
  const TokenKeeper::Claim old = keeper.claim("box");
  ASSERT_TRUE(old.sign_in);
  keeper.new_password();
  keeper.signed_in(old, "box", std::string("old-token"), std::nullopt);
  EXPECT_EQ(keeper.token_for("box"), std::nullopt);
  const TokenKeeper::Claim next = keeper.claim("box");
  EXPECT_TRUE(next.sign_in);
  keeper.signed_in(next, "box", std::string("new-token"), std::nullopt);
  EXPECT_EQ(keeper.token_for("box"), "new-token");
}

}  // namespace
}  // namespace kestrin
