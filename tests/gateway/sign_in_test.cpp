/*
 * Checks signing in to the box from the bottom up. The first tests give literal passwords and
 * answers to the functions that build the body and judge the reply, without a network. Then
 * sign_in runs against a BoxSimulator, and the recorded requests show what was sent and in which
 * order. The SignedIn fixture adds a TokenKeeper on a movable clock, to follow a token from its
 * first use through expiry to its replacement or loss. The last tests cover the times a token's
 * lifetime is worked out from.
 */
#include "gateway/sign_in.h"

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "json/json.h"
#include "support/samples.h"

namespace kestrin {
namespace {

// Expected texts are spelled out here instead of taken from the header, so a change of wording in
// the code under test fails these tests.
constexpr const char* kNotUnderstood = "Your T-Mobile box answered in a way Kestrin doesn't understand.";
constexpr const char* kRefused = "Your T-Mobile box didn't accept the router password.";

// Turns success and failure into one string, so a table needs a single expected column. The "token
// " prefix keeps a token from passing for a message with the same text.
std::string outcome(const Result<std::string>& r) { return r ? "token " + r.value() : r.message(); }

TEST(SignIn, BodyCarriesThePasswordAsAJsonString) {
  const std::pair<std::string, std::string> cases[] = {
      {"secret", R"({"username":"admin","password":"secret"})"},
      {"", R"({"username":"admin","password":""})"},
      {"a\"b\\c", R"({"username":"admin","password":"a\"b\\c"})"},
      {" tab\there ", R"({"username":"admin","password":" tab\there "})"},
      {"p\xC3\xA4ss\x01", "{\"username\":\"admin\",\"password\":\"p\xC3\xA4ss\\u0001\"}"},
  };
  for (const auto& [password, body] : cases) {
    EXPECT_EQ(sign_in_body(password), body);
    // Parsing the body back shows that it is valid JSON, apart from matching the expected text.
    EXPECT_TRUE(parse_json(sign_in_body(password))) << body;
  }
}

TEST(SignIn, JudgesTheAnswer) {
  struct Case {
    Result<HttpReply> answer;
    std::string outcome;
  };
  // Status comes before body: 401 with a token is still a refusal, and 201 with a token is no
  // sign-in. Within an accepted answer a usable token wins over "result", which counts as the
  // lock-out only when it is an object. Tokens are trimmed, no-break space included, and one that
  // is blank or not a string is no token. A failure to get an answer keeps its own message.
  const Case cases[] = {
      {HttpReply{200, R"({"auth":{"token":"abc"}})"}, "token abc"},
      {HttpReply{200, "{\"auth\":{\"token\":\" \\tabc\\u00a0\"}}"}, "token abc"},
      {HttpReply{200, R"({"auth":{"token":""}})"}, kNotUnderstood},
      {HttpReply{200, R"({"auth":{"token":"   "}})"}, kNotUnderstood},
      {HttpReply{200, R"({"auth":{"token":1234}})"}, kNotUnderstood},
      {HttpReply{200, R"({"auth":{}})"}, kNotUnderstood},
      {HttpReply{200, R"({"auth":"abc"})"}, kNotUnderstood},
      // The lock-out: a successful status, a "result" object, no token.
      {HttpReply{200, R"({"result":{"message":"too many incorrect attempts"}})"},
       std::string(kSignInLocked)},
      {HttpReply{204, R"({"result":{}})"}, std::string(kSignInLocked)},
      {HttpReply{200, R"({"result":"too many incorrect attempts"})"}, kNotUnderstood},
      {HttpReply{200, R"({"result":{},"auth":{"token":"abc"}})"}, "token abc"},
      {HttpReply{500, R"({"result":{}})"},
       "Your T-Mobile box wouldn't let Kestrin sign in (answer 500)."},
      {HttpReply{200, "not json"}, kNotUnderstood},
      {HttpReply{401, R"({"auth":{"token":"abc"}})"}, kRefused},
      {HttpReply{403, ""}, kRefused},
      {HttpReply{500, ""}, "Your T-Mobile box wouldn't let Kestrin sign in (answer 500)."},
      {HttpReply{201, R"({"auth":{"token":"abc"}})"},
       "Your T-Mobile box wouldn't let Kestrin sign in (answer 201)."},
      {Message{"Your T-Mobile box sent an answer Kestrin couldn't read."},
       "Your T-Mobile box sent an answer Kestrin couldn't read."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(token_from_answer(c.answer)), c.outcome) << (c.answer ? c.answer->body : c.answer.message());
  }
}

TEST(SignIn, AgainstEveryModel) {
  for (const BoxModel model : kAllBoxModels) {
    BoxSimulator box(model);
    ASSERT_EQ(box.start(), std::nullopt);
    // A quote and a backslash in the password carry the escaping through to the bytes on the wire.
    box.set_password("p\"w\\d");
    const Result<std::string> token = sign_in(box.address(), "p\"w\\d");
    ASSERT_TRUE(token) << model_folder(model) << ": " << token.message();
    EXPECT_FALSE(token->empty());
    EXPECT_EQ(outcome(sign_in(box.address(), "wrong")), kRefused) << model_folder(model);
    // The gateway status first: the password goes only to a box that answers as one.
    const std::vector<RecordedRequest> requests = box.requests();
    // Two sign-ins make three requests: the first takes the gateway read and a login, which leaves
    // one for the second. The ASSERT also guards the indexing below.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/TMI/v1/gateway?get=all");
    // Comparing the raw text pins header order and length. Content-Length counts the escaped body:
    // the five password characters take seven bytes there, which makes 41 in all.
    EXPECT_EQ(requests[1].raw, "POST /TMI/v1/auth/login HTTP/1.1\r\nHost: " + box.address() +
                                   "\r\nConnection: close\r\nAccept: application/json\r\n"
                                   "Content-Type: application/json\r\nContent-Length: 41\r\n\r\n"
                                   R"({"username":"admin","password":"p\"w\\d"})");
  }
}

TEST(SignIn, LockedOutBox) {
  BoxSimulator box;
  ASSERT_EQ(box.start(), std::nullopt);
  box.set_password("right-password");
  // Two wrong passwords still get the ordinary refusal. The third attempt meets the lock-out
  // although its password is right, so the message must not blame the password.
  box.set_lockout_after(2);
  EXPECT_EQ(outcome(sign_in(box.address(), "wrong")), kRefused);
  EXPECT_EQ(outcome(sign_in(box.address(), "wrong")), kRefused);
  // Locked out: the box says so in a 200 answer without a token.
  EXPECT_EQ(outcome(sign_in(box.address(), "right-password")), kSignInLocked);
}

TEST(SignIn, ExpirationOfTheAnswer) {
  // Fractions are cut, not rounded: 1685324186.7 gives 1685324186. A number in quotes counts too,
  // while a negative one, or one too large for 64 bits such as 1e300, gives nothing. So does an
  // "expiration" outside "auth".
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {test::read_sample("arcadyan-kvd21/login.json"), 1685324186},
      {R"({"auth":{"expiration":1685324186.7,"token":"t"}})", 1685324186},
      {R"({"auth":{"expiration":"1685324186","token":"t"}})", 1685324186},
      {R"({"auth":{"token":"t"}})", std::nullopt},
      {R"({"auth":{"expiration":-5,"token":"t"}})", std::nullopt},
      {R"({"auth":{"expiration":1e300,"token":"t"}})", std::nullopt},
      {R"({"expiration":1685324186})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [body, expiration] : cases)
    EXPECT_EQ(expiration_from_answer(HttpReply{200, body}), expiration) << body;
}

// Signed-in requests against the simulator with a kept token, on a clock the test moves.
class SignedIn : public ::testing::Test {
 protected:
  // The members are built before the box starts, so access_ still has an empty address here. Each
  // test fills it in before its first request.
  void SetUp() override {
    ASSERT_EQ(box_.start(), std::nullopt);
    box_.set_password("pw");
  }
  // Moves the keeper's clock and the simulator's by the same amount, so a token ages equally on
  // both sides.
  void move_clocks(std::chrono::seconds by) {
    moved_ += by;
    box_.advance_clock(by);
  }
  // Gives one line per recorded request, in order, marked with the token it carried. Requests
  // without an Authorization header, such as the login, stay unmarked. Set first_token_ before
  // calling, or the first token is listed as another one.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const RecordedRequest& r : box_.requests()) {
      std::string line = r.target;
      if (const std::optional<std::string> auth = r.header("authorization")) {
        line += *auth == "Bearer " + first_token_ ? " (first token)" : " (another token)";
      }
      out.push_back(line);
    }
    return out;
  }
  Result<HttpReply> get_clients() {
    return signed_in_request(access_, "GET", kClients, std::nullopt);
  }

  static constexpr const char* kClients = "/TMI/v1/network/telemetry?get=clients";
  static constexpr const char* kLogin = "/TMI/v1/auth/login";
  static constexpr const char* kGateway = "/TMI/v1/gateway?get=all";
  BoxSimulator box_;
  std::chrono::seconds moved_{0};
  // The lambda reads moved_ at each call, so later moves reach a keeper that already exists. It
  // captures this, so the keeper must not be used after the fixture is gone. Keep keeper_ declared
  // before access_, whose initializer uses it.
  std::shared_ptr<TokenKeeper> keeper_ =
      std::make_shared<TokenKeeper>([this] { return std::chrono::steady_clock::now() + moved_; });
  BoxAccess access_{"", "pw", keeper_};
  std::string first_token_;
};

TEST_F(SignedIn, KeepsTheTokenThenSignsInAgainWhenTheBoxRefusesIt) {
  access_.address = box_.address();
  ASSERT_EQ(get_clients()->status, 200u);
  first_token_ = keeper_->token_for(box_.address()).value();
  // After 13 minutes the kept token is still in use: the expected list has no login between the
  // first two client requests.
  move_clocks(std::chrono::minutes(13));
  ASSERT_EQ(get_clients()->status, 200u);
  // Expired at the box (early, or the box restarted): one new sign-in and the request again.
  box_.expire_tokens();
  ASSERT_EQ(get_clients()->status, 200u);
  // The gateway is read first: the password goes only to a box that answers as one.
  EXPECT_EQ(asked(),
            (std::vector<std::string>{kGateway, kLogin, std::string(kClients) + " (first token)",
                                      std::string(kClients) + " (first token)",
                                      std::string(kClients) + " (first token)", kLogin,
                                      std::string(kClients) + " (another token)"}));
  EXPECT_NE(keeper_->token_for(box_.address()), first_token_);

  // Refused again after the new sign-in: the box's answer comes back, and nothing more is asked.
  box_.clear_requests();
  // Two faults on the clients target refuse both the request and its repeat. The login has another
  // target, so it still succeeds in between.
  box_.add_fault(Fault::answer(403), kClients, 2);
  EXPECT_EQ(get_clients()->status, 403u);
  EXPECT_EQ(box_.requests().size(), 3u);  // the request, the sign-in, the request
}

TEST_F(SignedIn, ARefusedSignInDropsTheToken) {
  access_.address = box_.address();
  ASSERT_TRUE(get_clients());
  // With the password changed and the token expired, the request is refused and the new sign-in
  // with "pw" fails as well. The caller gets the sign-in's message, not the 401 or 403 of the
  // request.
  box_.set_password("changed on the box");
  box_.expire_tokens();
  EXPECT_EQ(get_clients().message(), kPasswordRefused);
  EXPECT_EQ(keeper_->token_for(box_.address()), std::nullopt);
  // The lock-out drops it as well, and is told as such.
  box_.set_password("pw");
  ASSERT_TRUE(get_clients());
  box_.set_lockout_after(1);
  access_.password = "wrong";
  // Without this the kept token would still serve the request, and the wrong password would never
  // be tried. The first call then uses up the one allowed attempt and drops the token, so the
  // second has to sign in again and meets the lock-out.
  box_.expire_tokens();
  EXPECT_EQ(get_clients().message(), kPasswordRefused);
  EXPECT_EQ(get_clients().message(), kSignInLocked);
  EXPECT_EQ(keeper_->token_for(box_.address()), std::nullopt);
}

// Collects bytes in bits and emits a digit for every six, without "=" padding. A lone "{" (0x7B,
// 01111011) gives 011110, which is 30 or "e", then the remaining 11 filled up to 110000, which is
// 48 or "w": "ew".
std::string base64url(std::string_view bytes) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    // The cast stops a negative char from being sign-extended over the bits still waiting. Old
    // bits shifted out at the top have already been written.
    bits = (bits << 8) | static_cast<unsigned char>(c);
    for (count += 8; count >= 6; count -= 6) out += kDigits[(bits >> (count - 6)) & 0x3F];
  }
  if (count > 0) out += kDigits[(bits << (6 - count)) & 0x3F];
  return out;
}

// The token's lifetime on the box's own clock: a JWT's "exp" less "iat", else "expiration"
// less the answer's Date, else unknown (the keeper's 14 minutes).
TEST(SignIn, TokenLifetimeOnTheBoxsClock) {
  // Only the claims differ between the tokens; the first and third parts are constant.
  const auto jwt = [](std::string_view claims) {
    return base64url(R"({"alg":"HS256"})") + "." + base64url(claims) + ".c2ln";
  };
  const std::string login = R"({"auth":{"expiration":1700000900,"token":"t"}})";
  const std::optional<std::int64_t> date = 1'700'000'000;  // the box's clock at the sign-in
  struct Case {
    const char* what;
    std::string token;
    std::optional<std::int64_t> date;
    std::optional<std::int64_t> seconds;
  };
  // The fallback is 1700000900 - 1700000000 = 900 seconds. The second case expects 5000 - 4400 =
  // 600 instead, which proves that the claims win over the Date. Claims that give no positive
  // span, such as 4000 - 4100, fall back to 900, and a Date after the expiration leaves the
  // lifetime unknown.
  const Case cases[] = {
      {"a JWT", jwt(R"({"exp":5000,"iat":4100})"), std::nullopt, 900},
      {"a JWT over the Date", jwt(R"({"exp":5000,"iat":4400})"), date, 600},
      {"a JWT without iat", jwt(R"({"exp":5000})"), date, 900},
      {"a JWT that ends before it starts", jwt(R"({"exp":4000,"iat":4100})"), date, 900},
      {"not a JWT", "plain-token", date, 900},
      {"claims that are no JSON", "a." + base64url("nope") + ".b", date, 900},
      {"no Date", "plain-token", std::nullopt, std::nullopt},
      {"a Date after the expiration", "plain-token", 1'700'001'000, std::nullopt},
  };
  for (const Case& c : cases) {
    HttpReply answer{200, login};
    answer.date = c.date;
    const auto lifetime = token_lifetime(c.token, answer);
    EXPECT_EQ(lifetime ? std::optional(lifetime->count()) : std::nullopt, c.seconds) << c.what;
  }
}

TEST(Http, DateHeader) {
  EXPECT_EQ(http_date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_EQ(http_date("Tue, 14 Nov 2023 22:13:20 gmt"), 1700000000);
  // Only the fixed-length GMT form is read. The two older HTTP date forms, an unknown month, day
  // 32, hour 24 and another zone give no date instead of a guessed one.
  for (const char* bad : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                          "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 32 Nov 1994 08:49:37 GMT",
                          "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 06 Nov 1994 08:49:37 CET"}) {
    EXPECT_EQ(http_date(bad), std::nullopt) << bad;
  }
  // The header name is in lower case and its value has spaces around it, neither of which may hide
  // the date.
  const Result<HttpReply> reply = read_answer(
      "HTTP/1.1 200 OK\r\ndate:  Tue, 14 Nov 2023 22:13:20 GMT \r\nContent-Length: 2\r\n\r\n{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->date, 1700000000);
}

}  // namespace
}  // namespace kestrin
