// Every misbehaviour of the box on each of the three requests of a check: the check gives
// the right message (or the signal's failure line) within the time limits of an exchange,
// and the next check reads everything again.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "box_simulator.h"
#include "gateway/box_gate.h"
#include "gateway/devices.h"
#include "gateway/http.h"
#include "gateway/sign_in.h"
#include "gateway/signal.h"
#include "platform/os_error.h"
#include "platform/socket.h"
#include "support/socket_errors.h"
#include "watch/check_cycle.h"

namespace kestrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPassword = "kestrin-test-password";
const std::string kGateway = "/TMI/v1/gateway?get=all";
const std::string kLogin = "/TMI/v1/auth/login";
const std::string kClients = "/TMI/v1/network/telemetry?get=clients";

const std::string kUnreadable = "Your T-Mobile box sent an answer Kestrin couldn't read.";
const std::string kNotUnderstood =
    "Your T-Mobile box answered in a way Kestrin doesn't understand.";

// Checks that wait for a stalled box with these limits in place of the real 10 seconds.
constexpr ExchangeLimits kShortLimits{80, std::chrono::milliseconds(5000),
                                      std::chrono::milliseconds(300), 5'000'000};

// No fault makes a check wait on a time limit; this is room for a slow machine (Wine, the
// sanitizers) and an answer of 5,000,000 bytes.
constexpr auto kQuickCheck = 5s;

std::string unreachable(const std::string& address, int error) {
  return fill("Your T-Mobile box at {} couldn't be reached ({}).", {address, os_error_text(error)});
}

// The three exchanges of run_check with the shorter limits, judged the same way.
CheckResult shortened_check(const std::string& address) {
  CheckResult result;
  const Exchange gateway =
      box_exchange(kShortLimits, address, "GET", kGateway, std::nullopt, std::nullopt);
  result.signal = signal_from_answer(gateway.reply);
  if (MaybeMessage refusal = box_gate().saw(address, box_seen(gateway))) {
    result.devices = Message{*refusal};
    return result;
  }
  const Result<std::string> token = token_from_answer(box_request(
      kShortLimits, address, "POST", kLogin, std::nullopt, sign_in_body(std::string(kPassword))));
  result.devices = token ? devices_from_answer(box_request(kShortLimits, address, "GET", kClients,
                                                           *token, std::nullopt))
                         : Result<std::vector<BoxDevice>>(Message{token.message()});
  return result;
}

// The box's normal answer to a request, byte for byte as it came over the connection.
std::string raw_answer(const std::string& address, std::string_view method,
                       const std::string& target, const std::optional<std::string>& token,
                       const std::optional<std::string>& body) {
  Result<Socket> socket = connect_tcp(address, 80, 5s);
  if (!socket || send_all(*socket, request_bytes(address, method, target, token, body))) return "";
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const Result<std::size_t> got = receive_some(*socket, buffer, sizeof buffer);
    if (!got || *got == 0) return bytes;
    bytes.append(buffer, *got);
  }
}

// What a fault does to the one answer it hits.
enum class Effect {
  answered,      // the answer reads as the normal one
  unreadable,    // the exchange's "couldn't read"
  status,        // the box's status (the case's), with a body
  not_json,      // status 200 with a body that is not JSON
  empty_object,  // status 200 with a JSON object that holds nothing asked for
  timed_out,     // the exchange's "couldn't be reached" with the system's time-out
};

struct Case {
  std::string name;
  std::string target;
  Fault fault;
  Effect effect;
  bool shortened = false;  // with kShortLimits: the fault makes the exchange wait for its limit
};

std::string describe(const CheckResult& result) {
  std::string out;
  for (const std::string& line : result.signal.lines) out += line + "\n";
  if (!result.devices) return out + result.devices.message();
  for (const BoxDevice& device : *result.devices) {
    out +=
        fill("{} {} {} {}\n", {device.mac, device.name, device.ipv4,
                               device.signal ? decimal(*device.signal) : std::string("no signal")});
  }
  return out;
}

class CheckFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(box_.start(), std::nullopt);
    normal_ = run_check({box_.address(), std::string(kPassword)});
    ASSERT_EQ(normal_.signal.lines.size(), 2u);
    ASSERT_TRUE(normal_.devices) << normal_.devices.message();
    ASSERT_FALSE(normal_.devices->empty());
    box_.clear_requests();
  }

  // What a check gives when the fault's effect hits the answer to `target`.
  CheckResult expected(const std::string& target, Effect effect, std::uint32_t status) const {
    CheckResult result{normal_.signal, normal_.devices};
    if (effect == Effect::answered) return result;
    if (target == kGateway) {
      result.signal =
          effect == Effect::empty_object
              ? SignalReading{{"T-Mobile 5G signal: none", "T-Mobile 4G signal: none"},
                              false,
                              false}
              : SignalReading{{"T-Mobile signal: couldn't be read from your box."}, {}, {}};
      // Whatever answers, if not a box, gets no password; nothing answering says so.
      const std::string not_a_box = fill(
          "Something answers at {}, but it isn't a T-Mobile box, so Kestrin didn't send your "
          "router password",
          {box_.address()});
      if (effect == Effect::timed_out) {
        result.devices = Message{unreachable(box_.address(), kReceiveTimedOut)};
      } else if (effect == Effect::status && status == 404) {
        result.devices =
            Message{not_a_box + " (answer 404). If your box is newer, try its address with :8080."};
      } else {
        result.devices = Message{not_a_box + "."};
      }
      return result;
    }
    const bool login = target == kLogin;
    std::string message;
    switch (effect) {
      case Effect::unreadable:
        message = kUnreadable;
        break;
      case Effect::not_json:
        message = kNotUnderstood;
        break;
      case Effect::empty_object:
        message = login ? kNotUnderstood : "Your T-Mobile box didn't send a list of devices.";
        break;
      case Effect::timed_out:
        message = unreachable(box_.address(), kReceiveTimedOut);
        break;
      case Effect::status:
        if (login && (status == 401 || status == 403)) {
          message = std::string(kPasswordRefused);
        } else {
          message = fill(login ? "Your T-Mobile box wouldn't let Kestrin sign in (answer {})."
                               : "Your T-Mobile box wouldn't give the list of devices (answer {}).",
                         {decimal(status)});
        }
        break;
      case Effect::answered:
        break;
    }
    result.devices = Message{message};
    return result;
  }

  // Runs one check with the fault in place, then one without it.
  void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    box_.clear_faults();
    box_.clear_requests();
    box_.add_fault(c.fault, c.target);
    const auto start = Clock::now();
    const CheckResult result = c.shortened ? shortened_check(box_.address())
                                           : run_check({box_.address(), std::string(kPassword)});
    const auto took = Clock::now() - start;

    EXPECT_EQ(describe(result), describe(expected(c.target, c.effect, c.fault.status)));
    if (c.shortened) {
      EXPECT_GE(took, kShortLimits.send_receive_time);
      EXPECT_LT(took, kShortLimits.send_receive_time + kQuickCheck);
    } else {
      EXPECT_LT(took, kQuickCheck);
    }
    // A refused or failed sign-in leaves the device list unasked; a gateway status that is
    // not a box's leaves the sign-in unsent.
    const bool signed_in = c.target != kLogin || c.effect == Effect::answered;
    std::vector<std::string> asked;
    for (const RecordedRequest& r : box_.requests()) asked.push_back(r.target);
    std::vector<std::string> expected_asks{kGateway, kLogin, kClients};
    if (!signed_in) expected_asks.pop_back();
    if (c.target == kGateway && c.effect != Effect::answered) expected_asks = {kGateway};
    if (c.target == kClients && c.fault.kind == Fault::Kind::status &&
        (c.fault.status == 401 || c.fault.status == 403)) {
      expected_asks.insert(expected_asks.end(), {kLogin, kClients});
    }
    EXPECT_EQ(asked, expected_asks);

    expect_next_check_reads_everything();
  }

  void expect_next_check_reads_everything() {
    box_.clear_faults();
    const CheckResult next = run_check({box_.address(), std::string(kPassword)});
    EXPECT_EQ(describe(next), describe(normal_)) << "the next check";
  }

  BoxSimulator box_{BoxModel::sercomm_g4se};
  CheckResult normal_;
};

TEST_F(CheckFaults, EachFaultOnEachRequest) {
  // Where the answers are cut depends on their sizes: the head, then the body.
  const std::optional<std::string> token = [&]() -> std::optional<std::string> {
    Result<std::string> t = sign_in(box_.address(), std::string(kPassword));
    return t ? std::optional(*t) : std::nullopt;
  }();
  ASSERT_TRUE(token);
  box_.clear_requests();

  std::vector<Case> cases;
  for (const std::string& target : {kGateway, kLogin, kClients}) {
    const std::string answer =
        target == kGateway ? raw_answer(box_.address(), "GET", target, std::nullopt, std::nullopt)
        : target == kLogin ? raw_answer(box_.address(), "POST", target, std::nullopt,
                                        sign_in_body(std::string(kPassword)))
                           : raw_answer(box_.address(), "GET", target, token, std::nullopt);
    const std::size_t head = answer.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << target;
    const std::size_t body = answer.size() - head - 4;

    for (const std::uint32_t status :
         {204u, 302u, 400u, 401u, 403u, 404u, 408u, 429u, 500u, 503u}) {
      // The device list refused once: signed in once more, asked once more, answered.
      const bool asked_again = target == kClients && (status == 401 || status == 403);
      cases.push_back({fill("status {}", {decimal(status)}), target, Fault::answer(status),
                       asked_again ? Effect::answered : Effect::status});
    }
    const Case more[] = {
        {"200 that is not JSON", target, Fault::answer(200, "<html>It works!</html>"),
         Effect::not_json},
        {"200 with an empty object", target, Fault::answer(200, "{}"), Effect::empty_object},
        {"chunks of 1, 7 and 100 bytes", target, Fault::chunks({1, 7, 100}), Effect::answered},
        {"chunk size ILLEGAL", target, Fault::broken_chunks("ILLEGAL"), Effect::unreadable},
        {"chunk size 0x1a", target, Fault::broken_chunks("0x1a"), Effect::unreadable},
        {"chunk size past 64 bits", target, Fault::broken_chunks("12345678123456789"),
         Effect::unreadable},
        {"chunk longer than what came", target, Fault::broken_chunks("ffff"), Effect::unreadable},
        {"cut in the status line", target, Fault::cut(12), Effect::unreadable},
        {"cut before the blank line", target, Fault::cut(head + 2), Effect::unreadable},
        {"cut after the head", target, Fault::cut(head + 4), Effect::not_json},
        {"cut in the body", target, Fault::cut(head + 4 + body / 2), Effect::not_json},
        {"no blank line", target, Fault::without_blank_line(), Effect::unreadable},
        {"status word 2x0", target, Fault::status_word("2x0"), Effect::unreadable},
        {"status word past 32 bits", target, Fault::status_word("4294967296"), Effect::unreadable},
        {"6,000,000 bytes", target, Fault::over_limit(6'000'000), Effect::answered},
        {"closed without a byte", target, Fault::close_at_once(), Effect::unreadable},
        {"trickled", target, Fault::trickle(64, 2ms), Effect::answered},
        {"stalled", target, Fault::stall(), Effect::timed_out, true},
        {"trickled slower than the limit", target, Fault::trickle(16, 600ms), Effect::timed_out,
         true},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
  }
  for (Case& c : cases) {
    c.name = c.target + ": " + c.name;
    run_case(c);
  }
}

// The real limit, once: a box that stops answering in the middle of a check.
TEST_F(CheckFaults, AStalledDeviceListEndsWithTheReceiveTimeOutAfterTenSeconds) {
  box_.add_fault(Fault::stall(), kClients);
  const auto start = Clock::now();
  const CheckResult result = run_check({box_.address(), std::string(kPassword)});
  const auto took = Clock::now() - start;
  EXPECT_EQ(result.signal, normal_.signal);
  EXPECT_EQ(result.devices.message(), unreachable(box_.address(), kReceiveTimedOut));
  EXPECT_GE(took, 9500ms);
  EXPECT_LT(took, 15s);
  expect_next_check_reads_everything();
}

TEST_F(CheckFaults, ARefusedPasswordThenALockedSignIn) {
  box_.set_lockout_after(2);
  for (int i = 0; i < 2; ++i) {
    const CheckResult refused = run_check({box_.address(), "not the password"});
    EXPECT_EQ(refused.signal, normal_.signal);
    EXPECT_TRUE(password_refused(refused)) << refused.devices.message();
  }
  // Locked, the box answers every sign-in with 200 and no token, the right password too.
  const CheckResult locked = run_check({box_.address(), std::string(kPassword)});
  EXPECT_EQ(locked.signal, normal_.signal);
  EXPECT_EQ(locked.devices.message(), kSignInLocked);
  EXPECT_TRUE(password_refused(locked));
  EXPECT_TRUE(sign_in_locked(locked));

  box_.set_lockout_after(0);  // the lock-out is over
  expect_next_check_reads_everything();
}

TEST_F(CheckFaults, ABoxThatIsGoneAndComesBack) {
  const std::string address = box_.address();
  box_.stop();
  const auto start = Clock::now();
  const CheckResult gone = run_check({address, std::string(kPassword)});
  EXPECT_LT(Clock::now() - start, kQuickCheck);
  EXPECT_EQ(gone.signal.lines,
            std::vector<std::string>{"T-Mobile signal: couldn't be read from your box."});
  EXPECT_EQ(gone.devices.message(), unreachable(address, kRefused));

  ASSERT_EQ(box_.start(address), std::nullopt);
  expect_next_check_reads_everything();
}

}  // namespace
}  // namespace kestrin
