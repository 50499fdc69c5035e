#include "gateway/sign_in.h"

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "json/json.h"
#include "support/samples.h"

namespace kestrin {
namespace {

constexpr const char* kNotUnderstood = "Your T-Mobile box answered in a way Kestrin doesn't understand.";
constexpr const char* kRefused = "Your T-Mobile box didn't accept the router password.";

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
    EXPECT_TRUE(parse_json(sign_in_body(password))) << body;
  }
}

TEST(SignIn, JudgesTheAnswer) {
  struct Case {
    Result<HttpReply> answer;
    std::string outcome;
  };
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
    box.set_password("p\"w\\d");
    const Result<std::string> token = sign_in(box.address(), "p\"w\\d");
    ASSERT_TRUE(token) << model_folder(model) << ": " << token.message();
    EXPECT_FALSE(token->empty());
    EXPECT_EQ(outcome(sign_in(box.address(), "wrong")), kRefused) << model_folder(model);
    // The gateway status first: the password goes only to a box that answers as one.
    const std::vector<RecordedRequest> requests = box.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/TMI/v1/gateway?get=all");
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
  box.set_lockout_after(2);
  EXPECT_EQ(outcome(sign_in(box.address(), "wrong")), kRefused);
  EXPECT_EQ(outcome(sign_in(box.address(), "wrong")), kRefused);
  // Locked out: the box says so in a 200 answer without a token.
  EXPECT_EQ(outcome(sign_in(box.address(), "right-password")), kSignInLocked);
}

TEST(SignIn, ExpirationOfTheAnswer) {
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
  void SetUp() override {
    ASSERT_EQ(box_.start(), std::nullopt);
    box_.set_password("pw");
  }
  void move_clocks(std::chrono::seconds by) {
    moved_ += by;
    box_.advance_clock(by);
  }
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
  std::shared_ptr<TokenKeeper> keeper_ =
      std::make_shared<TokenKeeper>([this] { return std::chrono::steady_clock::now() + moved_; });
  BoxAccess access_{"", "pw", keeper_};
  std::string first_token_;
};

TEST_F(SignedIn, KeepsTheTokenThenSignsInAgainWhenTheBoxRefusesIt) {
  access_.address = box_.address();
  ASSERT_EQ(get_clients()->status, 200u);
  first_token_ = keeper_->token_for(box_.address()).value();
  move_clocks(std::chrono::minutes(13));
  ASSERT_EQ(get_clients()->status, 200u);
  // Expired at the box (early, or the box restarted): one new sign-in and the request again.
  box_.expire_tokens();
  ASSERT_EQ(get_clients()->status, 200u);
  // The gateway is read first: the password goes only to a box that answers as one.
  EXPECT_EQ(asked(), (std::vector<std::string>{kGateway, kLogin, std::string(kClients) + " (first token)",
                                               std::string(kClients) + " (first token)",
                                               std::string(kClients) + " (first token)", kLogin,
                                               std::string(kClients) + " (another token)"}));
  EXPECT_NE(keeper_->token_for(box_.address()), first_token_);

  // Refused again after the new sign-in: the box's answer comes back, and nothing more is asked.
  box_.clear_requests();
  box_.add_fault(Fault::answer(403), kClients, 2);
  EXPECT_EQ(get_clients()->status, 403u);
  EXPECT_EQ(box_.requests().size(), 3u);  // the request, the sign-in, the request
}

TEST_F(SignedIn, ARefusedSignInDropsTheToken) {
  access_.address = box_.address();
  ASSERT_TRUE(get_clients());
  box_.set_password("changed on the box");
  box_.expire_tokens();
  EXPECT_EQ(get_clients().message(), kPasswordRefused);
  EXPECT_EQ(keeper_->token_for(box_.address()), std::nullopt);
  // The lock-out drops it as well, and is told as such.
  box_.set_password("pw");
  ASSERT_TRUE(get_clients());
  box_.set_lockout_after(1);
  access_.password = "wrong";
  box_.expire_tokens();
  EXPECT_EQ(get_clients().message(), kPasswordRefused);
  EXPECT_EQ(get_clients().message(), kSignInLocked);
  EXPECT_EQ(keeper_->token_for(box_.address()), std::nullopt);
}

}  // namespace
}  // namespace kestrin
