#include "gateway/sign_in.h"

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "json/json.h"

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
      {HttpReply{200, R"({"result":{"message":"too many incorrect attempts"}})"}, kNotUnderstood},
      {HttpReply{200, "not json"}, kNotUnderstood},
      {HttpReply{401, R"({"auth":{"token":"abc"}})"}, kRefused},
      {HttpReply{403, ""}, kRefused},
      {HttpReply{500, ""}, "Your T-Mobile box wouldn't let Kestrin sign in (answer 500)."},
      {HttpReply{201, R"({"auth":{"token":"abc"}})"}, "Your T-Mobile box wouldn't let Kestrin sign in (answer 201)."},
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
    const std::vector<RecordedRequest> requests = box.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].raw, "POST /TMI/v1/auth/login HTTP/1.1\r\nHost: " + box.address() +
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
  EXPECT_EQ(outcome(sign_in(box.address(), "right-password")), kNotUnderstood);
}

}  // namespace
}  // namespace kestrin
