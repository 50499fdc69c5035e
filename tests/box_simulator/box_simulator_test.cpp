/*
 * Talks to the box simulator over real TCP connections and checks its answers, token lifetimes,
 * faults, request log, scenario and shutdown. The fixture starts a box of the wanted model with
 * the password "pw". Tests then either send hand-written requests and compare the raw bytes, or go
 * through the program's own client functions to see that both sides fit together. Faults, the
 * clock and the scenario step are state inside the simulator that requests or the test use up or
 * move on, so the order of requests within a test matters.
 */
#include "box_simulator.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "gateway/box_gate.h"
#include "gateway/devices.h"
#include "gateway/http.h"
#include "gateway/sign_in.h"
#include "gateway/signal.h"
#include "platform/socket.h"
#include "support/samples.h"

namespace kestrin {
namespace {

using namespace std::chrono_literals;

// The raw bytes the box sends back for a request, read to the close.
std::string raw_answer(const std::string& address, const std::string& request) {
  Result<Socket> socket = connect_tcp(address, 80, 2s);
  EXPECT_TRUE(socket) << socket.message();
  // ASSERT_TRUE can't be used in a function that returns a value. The EXPECT above records the
  // failure, and this return keeps the failed result from being dereferenced.
  if (!socket) return "";
  // Keeps a box that accepts the connection but says nothing from hanging the test.
  set_send_receive_timeouts(*socket, 5s);
  EXPECT_EQ(send_all(*socket, request), std::nullopt);
  std::string answer;
  char buffer[4096];
  for (;;) {
    Result<std::size_t> got = receive_some(*socket, buffer, sizeof buffer);
    // A receive error ends the loop just as a close does. The bytes read so far are still
    // returned, so a cut answer shows up in the caller's comparison.
    if (!got || *got == 0) break;
    answer.append(buffer, *got);
  }
  return answer;
}

// An empty token leaves out the Authorization header altogether, which is how the tests ask
// without being signed in.
std::string get(const std::string& address, const std::string& target, const std::string& token = "") {
  return raw_answer(address, "GET " + target + " HTTP/1.1\r\nHost: " + address + "\r\n" +
                                 (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") + "\r\n");
}

// Sample files may end in newlines that the served body doesn't have. They have to go before the
// size is taken, or the expected Content-Length would be too large.
std::string without_final_newline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class Simulator : public ::testing::Test {
 protected:
  // Every test calls this first, since the model differs from test to test. It returns void
  // because ASSERT_EQ needs that.
  void start(BoxModel model) {
    // The assignment destroys the previous simulator before the new one starts, so a test may call
    // start() again for another model.
    box = std::make_unique<BoxSimulator>(model);
    ASSERT_EQ(box->start(), std::nullopt);
    box->set_password("pw");
  }
  // Signs in on each call, so it also serves to get a fresh token after a restart of the box. It
  // needs a started box.
  std::string token() { return sign_in(box->address(), "pw").value(); }
  std::unique_ptr<BoxSimulator> box;
};

// The samples are the boxes' own bytes; served unchanged they prove the box's layout.
TEST_F(Simulator, ServesTheSamplesByteForByte) {
  const std::pair<BoxModel, std::vector<std::pair<std::string, std::string>>> cases[] = {
      {BoxModel::arcadyan_kvd21,
       {{"/TMI/v1/gateway?get=all", "arcadyan-kvd21/gateway-all.json"},
        {"/TMI/v1/network/telemetry?get=clients", "arcadyan-kvd21/clients.json"},
        {"/TMI/v1/network/telemetry?get=sim", "arcadyan-kvd21/sim.json"},
        {"/TMI/v1/network/configuration/v2?get=ap", "arcadyan-kvd21/ap-config.json"},
        {"/TMI/v1/network/configuration?get=ap", "arcadyan-kvd21/ap-config-v1-legacy.json"}}},
      {BoxModel::sercomm_g4se,
       {{"/TMI/v1/gateway?get=all", "sercomm-g4se/gateway-all.json"},
        {"/TMI/v1/network/telemetry?get=sim", "sercomm-g4se/sim.json"},
        {"/TMI/v1/network/configuration/v2?get=ap", "sercomm-g4se/ap-config.json"}}},
      {BoxModel::sagemcom_fast5688w,
       {{"/TMI/v1/network/configuration?get=ap", "sagemcom-fast5688w/ap-config-v1-deprecated-400.json"}}},
  };
  for (const auto& [model, answers] : cases) {
    start(model);
    // The local variable hides the member function of the same name, hence `this->`.
    const std::string token = this->token();
    for (const auto& [target, sample] : answers) {
      const std::string body = without_final_newline(test::read_sample(sample));
      // The expected status comes from the sample's file name: a name ending in "-400.json" is a
      // refusal the box gives with status 400, and other samples are served with 200.
      const std::string status = sample.ends_with("-400.json") ? "400 Bad Request" : "200 OK";
      // The comparison covers the whole answer, so the order and spelling of the headers count as
      // well as the body.
      EXPECT_EQ(get(box->address(), target, token),
                "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body)
          << sample;
    }
  }
}

TEST_F(Simulator, ErrorAnswers) {
  start(BoxModel::arcadyan_g4ar);
  const std::string unauthorized = test::read_sample("arcadyan-g4ar/login-401.json");
  // The length is written out, so the sample has to stay at 147 bytes, and here it is used without
  // trimming.
  const std::string head_401 = "HTTP/1.1 401 Unauthorized\r\nServer: lighttpd/1.4.69\r\nContent-Type: application/json\r\n"
                               "Content-Length: 147\r\nConnection: close\r\n\r\n";
  // "PW" differs from the set password only in case and must still be refused. The body is 36
  // bytes long, as its Content-Length says.
  EXPECT_EQ(raw_answer(box->address(), "POST /TMI/v1/auth/login HTTP/1.1\r\nContent-Length: 36\r\n\r\n"
                                       R"({"username":"admin","password":"PW"})"),
            head_401 + unauthorized);
  const std::string token = this->token();
  // The token was good until this call. The loop then shows that no token, an unknown one and an
  // expired one all get the same answer as a wrong password.
  box->expire_tokens();
  for (const std::string& stale : {std::string(), std::string("made-up"), token}) {
    EXPECT_EQ(get(box->address(), "/TMI/v1/network/telemetry?get=clients", stale), head_401 + unauthorized) << stale;
  }
  // Every error body says the status it came with.
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"GET /TMI/v1/nothing HTTP/1.1\r\n\r\n", 404},
      {"GET /TMI/v1/gateway/?get=all HTTP/1.1\r\n\r\n", 404},
      {"GET /TMI/v1/network/configuration?get=ap HTTP/1.1\r\n\r\n", 404},
      {"POST /TMI/v1/gateway?get=all HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
      {"POST /TMI/v1/auth/login HTTP/1.1\r\nContent-Length: 3\r\n\r\n{{{", 400},
  };
  // The 404 for "/TMI/v1/network/configuration?get=ap" belongs to this model: the KVD21 serves the
  // same target in the samples test.
  for (const auto& [request, status] : cases) {
    const Result<HttpReply> reply = read_answer(raw_answer(box->address(), request));
    ASSERT_TRUE(reply) << request;
    EXPECT_EQ(reply->status, status) << request;
    const Result<JsonValue> body = parse_json(reply->body);
    ASSERT_TRUE(body) << reply->body;
    // A body without "result" gives a null pointer here, so the ASSERT below reports it instead of
    // the test crashing.
    const JsonValue* code = body->get("result") ? body->get("result")->get("statusCode") : nullptr;
    ASSERT_NE(code, nullptr) << reply->body;
    EXPECT_EQ(code->as_number(), status) << request;
  }
}

// Tokens in the boxes' shape, good for 900 s of the simulator's clock, which a test moves.
TEST_F(Simulator, TokensLikeTheBoxesOnAClockTheTestMoves) {
  start(BoxModel::arcadyan_g4ar);
  const Result<HttpReply> login =
      read_answer(raw_answer(box->address(),
                             "POST /TMI/v1/auth/login HTTP/1.1\r\nContent-Length: 36\r\n\r\n"
                             R"({"username":"admin","password":"pw"})"));
  ASSERT_TRUE(login);
  // Copied, because get() returns a pointer into the parsed document, which is a temporary that
  // ends with this statement.
  const JsonValue auth = *parse_json(login->body)->get("auth");
  const std::string token(auth.get("token")->string());
  const double expiration = *auth.get("expiration")->as_number();
  const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  // The tolerance of 5 s covers the whole-second rounding and the time between the sign-in and
  // reading the clock.
  EXPECT_NEAR(expiration - now, 900, 5);
  // header.claims.signature, base64url without padding; the claims as in the samples.
  const std::size_t dot = token.find('.'), second = token.find('.', dot + 1);
  // This covers a missing first dot too: dot + 1 then wraps round to 0, and the second search
  // finds nothing either.
  ASSERT_NE(second, std::string::npos) << token;
  EXPECT_EQ(token.substr(0, dot), "eyJhbGciOiJIUzI1NiJ9");  // {"alg":"HS256"}
  EXPECT_EQ(
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."),
      std::string::npos);
  // 32 bytes are 256 bits; at 6 bits a character that makes 42.7, so 43 characters without
  // padding.
  EXPECT_EQ(token.size() - second - 1, 43u);  // 32 bytes of signature

  const std::string clients = "/TMI/v1/network/telemetry?get=clients";
  const std::string unauthorized =
      "HTTP/1.1 401 Unauthorized\r\nServer: lighttpd/1.4.69\r\nContent-Type: application/json\r\n"
      "Content-Length: 147\r\nConnection: close\r\n\r\n" +
      test::read_sample("arcadyan-g4ar/login-401.json");
  // The edge of the 900 s: at 899 the token still works, and one second later, at exactly 900, it
  // is refused.
  box->advance_clock(std::chrono::seconds(899));
  EXPECT_TRUE(get(box->address(), clients, token).starts_with("HTTP/1.1 200 OK"));
  box->advance_clock(std::chrono::seconds(1));
  EXPECT_EQ(get(box->address(), clients, token), unauthorized);
  // A sign-in on the moved clock says so in its expiration.
  const JsonValue later =
      *parse_json(
           read_answer(raw_answer(box->address(),
                                  "POST /TMI/v1/auth/login HTTP/1.1\r\nContent-Length: 36\r\n\r\n"
                                  R"({"username":"admin","password":"pw"})"))
               ->body)
           ->get("auth");
  // Both tokens last 900 s, so their expirations lie as far apart as the clock was moved, 899 + 1.
  EXPECT_NEAR(*later.get("expiration")->as_number() - expiration, 900, 5);
}

// After a Wi-Fi save or a restart "get=ap" answers 408 with the boxes' body for the time set,
// and a save can close its connection after the box took it.
TEST_F(Simulator, BusyAfterAChangeAndASaveThatClosesItsConnection) {
  start(BoxModel::sercomm_g4se);
  box->set_busy_after_change(std::chrono::seconds(30));
  const std::string token = this->token();
  const std::string ap = "/TMI/v1/network/configuration/v2?get=ap";
  const std::string busy =
      "HTTP/1.1 408 Request Timeout\r\nContent-Type: application/json\r\nContent-Length: 132\r\n"
      "Connection: close\r\n\r\n" +
      test::read_sample("sercomm-g4se/ap-config-408-busy.json");
  const std::string document = R"({"ssids":[]})";
  // The save is applied and the connection then closed without an answer, so the client reads an
  // empty string although the box has the new document.
  box->add_fault(Fault::apply_then_close(), "/TMI/v1/network/configuration/v2?set=ap");
  EXPECT_EQ(
      raw_answer(box->address(),
                 "POST /TMI/v1/network/configuration/v2?set=ap HTTP/1.1\r\nAuthorization: Bearer " +
                     token + "\r\nContent-Length: 12\r\n\r\n" + document),
      "");
  EXPECT_EQ(to_json(box->wifi_document()), to_json(*parse_json(document)));
  // The busy time runs from the change itself, even though the client never got an answer to it.
  EXPECT_EQ(get(box->address(), ap, token), busy);
  // Exactly the set 30 s are enough to end the busy time, and the token, good for 900 s, outlives
  // the step.
  box->advance_clock(std::chrono::seconds(30));
  EXPECT_TRUE(get(box->address(), ap, token).starts_with("HTTP/1.1 200 OK"));

  EXPECT_TRUE(read_answer(raw_answer(
      box->address(), "POST /TMI/v1/gateway/reset?set=reboot HTTP/1.1\r\nAuthorization: Bearer " +
                          token + "\r\nContent-Length: 0\r\n\r\n")));
  // Signs in again rather than relying on the token from before the restart, since a 401 would
  // hide the 408 looked for here.
  EXPECT_EQ(get(box->address(), ap, this->token()), busy);
}

// The Wi-Fi 7 box lists 6 GHz clients in a "6.0ghz" group, the others in "wifi".
TEST_F(Simulator, Wifi7ListsSixGhzClientsApart) {
  start(BoxModel::arcadyan_g5ar);
  box->set_clients({{"02:00:00:00:a0:01", "laptop", "192.168.12.2", -50, SimBand::ghz_5},
                    {"02:00:00:00:a0:06", "phone", "192.168.12.6", -45, SimBand::ghz_6}});
  const JsonValue clients =
      *parse_json(
           read_answer(get(box->address(), "/TMI/v1/network/telemetry?get=clients", token()))->body)
           ->get("clients");
  // ASSERT rather than EXPECT, as the next line indexes the first element.
  ASSERT_EQ(clients.get("6.0ghz")->array().size(), 1u);
  EXPECT_EQ(clients.get("6.0ghz")->array()[0].get("mac")->string(), "02:00:00:00:a0:06");
  ASSERT_EQ(clients.get("wifi")->array().size(), 1u);
  EXPECT_EQ(clients.get("wifi")->array()[0].get("mac")->string(), "02:00:00:00:a0:01");
}

TEST_F(Simulator, ChunkedAnswerOnCue) {
  start(BoxModel::arcadyan_kvd21);
  const std::string body = without_final_newline(test::read_sample("arcadyan-kvd21/gateway-all.json"));
  // Sizes of the first chunks, with the rest of the body following as one more. The 0 must put
  // nothing on the wire, because a chunk of size zero ends a chunked body. So the answer has
  // chunks of a (10), 1a (26) and the remaining size, then the closing 0.
  box->add_fault(Fault::chunks({10, 0, 26}), "/TMI/v1/gateway?get=all");
  char last_size[16];
  // Chunk sizes are hexadecimal. 36 is what the first chunks have already taken: 10 + 0 + 26.
  std::snprintf(last_size, sizeof last_size, "%zx", body.size() - 36);
  EXPECT_EQ(get(box->address(), "/TMI/v1/gateway?get=all"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
            "a\r\n" + body.substr(0, 10) + "\r\n1a\r\n" + body.substr(10, 26) + "\r\n" + last_size + "\r\n" +
                body.substr(36) + "\r\n0\r\n\r\n");
}

TEST_F(Simulator, FaultsByTargetAndCount) {
  start(BoxModel::sercomm_g4se);
  const auto status = [&](const std::string& target) {
    // Without a readable reply the status is 0, which no HTTP answer has, so the comparison fails
    // instead of reading an empty result.
    const Result<HttpReply> r = box_request(box->address(), "GET", target, std::nullopt, std::nullopt);
    return r ? r->status : 0;
  };
  const std::string all = "/TMI/v1/gateway?get=all";
  const std::string signal = "/TMI/v1/gateway?get=signal";
  box->add_fault(Fault::answer(503), all, 2);
  // An empty target matches any request. The first request, for the signal, passes over the 503
  // fault, whose target differs, and uses this one up. The two 503s stay in place for the requests
  // to `all`.
  box->add_fault(Fault::answer(500), "", 1);
  EXPECT_EQ(status(signal), 500u);  // the first fault that matches wins
  EXPECT_EQ(status(signal), 200u);
  EXPECT_EQ(status(all), 503u);
  EXPECT_EQ(status(all), 503u);
  EXPECT_EQ(status(all), 200u);
  // A count of 0 never runs out, so the fault stays until clear_faults().
  box->add_fault(Fault::answer(418), signal, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status(signal), 418u);
  box->clear_faults();
  EXPECT_EQ(status(signal), 200u);
}

TEST_F(Simulator, RecordsEachRequest) {
  start(BoxModel::arcadyan_kvd21);
  // The token "t" was never issued and the reply is ignored: a request is recorded whatever the
  // box answers.
  box_request(box->address(), "POST", "/TMI/v1/network/configuration/v2?set=ap", std::string("t"), std::string("{}"));
  const std::vector<RecordedRequest> requests = box->requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/TMI/v1/network/configuration/v2?set=ap");
  EXPECT_EQ(r.body, "{}");
  // Header names are looked up without regard to case, as HTTP has it.
  EXPECT_EQ(r.header("authorization"), "Bearer t");
  EXPECT_EQ(r.header("CONTENT-LENGTH"), "2");
  EXPECT_EQ(r.header("User-Agent"), std::nullopt);
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Host", box->address()}, {"Connection", "close"}, {"Accept", "application/json"},
      {"Authorization", "Bearer t"}, {"Content-Type", "application/json"}, {"Content-Length", "2"}};
  EXPECT_EQ(r.headers, headers);
  // The raw record must equal what the client builds from the same arguments, down to the byte.
  EXPECT_EQ(r.raw, request_bytes(box->address(), "POST", r.target, std::string("t"), std::string("{}")));
  box->clear_requests();
  EXPECT_TRUE(box->requests().empty());
}

// A watcher checking the signal and devices once per step sees every kind of change.
TEST_F(Simulator, LivelyScenarioShowsEveryChange) {
  start(BoxModel::arcadyan_g5ar);
  const Scenario scenario = lively_scenario();
  // The box is recognised before the scenario starts, so the sign-ins read no gateway
  // status of their own that would move it on.
  ASSERT_EQ(may_send_password(box->address()), std::nullopt);
  box->play(scenario, true);
  std::vector<SignalReading> signals;
  std::vector<std::vector<BoxDevice>> lists;
  // One round more than there are steps. With N steps, the first N signal reads bring the scenario
  // back to its start, and read N + 1 sees the first step again and moves on to step 1.
  for (std::size_t i = 0; i <= scenario.size(); ++i) {
    // The devices are read first because the signal read moves the scenario on. The other way
    // round, lists[i] and signals[i] would belong to different steps.
    lists.push_back(read_devices({box->address(), "pw"}).value());
    signals.push_back(read_signal(box->address()));  // moves the scenario on
  }
  EXPECT_EQ(box->scenario_step(), 1u);  // round and back to the start
  EXPECT_EQ(signals.front(), signals.back());

  // Finds a step for each condition in turn, searching on from where the last one was found. If
  // one is never met, i stays at the end and the result is false.
  const auto seen_in_order = [&](auto&& condition_a, auto&& condition_b, auto&& condition_c) {
    std::size_t i = 0;
    while (i < signals.size() && !condition_a(i)) ++i;
    while (i < signals.size() && !condition_b(i)) ++i;
    while (i < signals.size() && !condition_c(i)) ++i;
    return i < signals.size();
  };
  const auto signal_of = [&](std::size_t i, const std::string& mac) -> std::optional<int> {
    for (const BoxDevice& d : lists[i]) {
      // A listed device without a signal value counts as 0, which keeps it apart from a missing
      // device, for which the result is nullopt.
      if (d.mac == mac) return d.signal.value_or(0);
    }
    return std::nullopt;
  };
  const auto has = [&](std::size_t i, const std::string& mac) { return signal_of(i, mac).has_value(); };
  const auto bars_line = [&](std::size_t i) { return signals[i].lines[0]; };

  EXPECT_TRUE(seen_in_order([&](std::size_t i) { return signals[i].has_5g == true; },
                            [&](std::size_t i) { return signals[i].has_5g == false; },
                            [&](std::size_t i) { return signals[i].has_5g == true; }));
  EXPECT_TRUE(seen_in_order([&](std::size_t i) { return signals[i].has_4g == true; },
                            [&](std::size_t i) { return signals[i].has_4g == false; },
                            [&](std::size_t i) { return signals[i].has_4g == true; }));
  std::set<std::string> bar_lines;
  // "T-Mobile 5G signal: " is 20 characters, so 24 keep "none" or the bar count and cut off what
  // follows. Otherwise a change later in the line would pass for another bar count.
  for (std::size_t i = 0; i < signals.size(); ++i) bar_lines.insert(bars_line(i).substr(0, 24));
  EXPECT_GE(bar_lines.size(), 3u);  // "none" and at least two different bar counts
  // Readings between the two limits, from -70 to -68, count as neither weak nor recovered, so a
  // small wobble can't satisfy the check.
  for (const std::string mac : {"02:00:00:00:a0:01", "02:00:00:00:a0:02"}) {
    EXPECT_TRUE(seen_in_order([&](std::size_t i) { return signal_of(i, mac) >= -67; },
                              [&](std::size_t i) { return signal_of(i, mac) < -70; },
                              [&](std::size_t i) { return signal_of(i, mac) >= -67; }))
        << mac << " gets weak and recovers";
  }
  EXPECT_TRUE(seen_in_order([&](std::size_t i) { return has(i, "02:00:00:00:a0:03"); },
                            [&](std::size_t i) { return !has(i, "02:00:00:00:a0:03"); },
                            [&](std::size_t i) { return has(i, "02:00:00:00:a0:03"); }))
      << "the tablet drops off and comes back";
  // Absent at the very start, so its first appearance is a real arrival and not part of the
  // opening list.
  EXPECT_FALSE(has(0, "02:00:00:00:a0:05"));
  EXPECT_TRUE(seen_in_order([&](std::size_t i) { return !has(i, "02:00:00:00:a0:05"); },
                            [&](std::size_t i) { return has(i, "02:00:00:00:a0:05"); },
                            [&](std::size_t i) { return !has(i, "02:00:00:00:a0:05"); }))
      << "a new device comes and goes";

  // Moves the scenario on by one step without any request, from 1 to 2.
  box->advance();
  EXPECT_EQ(box->scenario_step(), 2u);
}

TEST_F(Simulator, ServesManyClientsAtOnce) {
  start(BoxModel::arcadyan_kvd21);
  // Slowing the signal answers makes connections overlap, and the count of 0 keeps the fault on
  // for all of them.
  box->add_fault(Fault::trickle(64, 1ms), "/TMI/v1/gateway?get=signal", 0);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // Eight threads with five requests each make the 40 expected below. Threads with an even number
  // ask for the slowed signal, the odd ones for the full status.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string target = t % 2 ? "/TMI/v1/gateway?get=all" : "/TMI/v1/gateway?get=signal";
        const Result<HttpReply> r = box_request(box->address(), "GET", target, std::nullopt, std::nullopt);
        if (r && r->status == 200 && parse_json(r->body)) ++good;
      }
    });
  }
  // Both counts are final only once every thread has ended.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good, 40);
  EXPECT_EQ(box->requests().size(), 40u);
}

TEST_F(Simulator, StopEndsAStalledConnection) {
  start(BoxModel::arcadyan_kvd21);
  box->add_fault(Fault::stall());
  // A placeholder to be overwritten by the client thread. It may be read only after the join, as
  // nothing else guards it.
  Result<HttpReply> stalled = Message{};
  std::thread client([&] {
    stalled = box_request(box->address(), "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
  });
  while (box->requests().empty()) std::this_thread::sleep_for(5ms);
  // Stopping only after the request was recorded makes sure the connection is already in the
  // stall. An earlier stop could refuse the connection and give a different message.
  box->stop();
  client.join();
  // Closed by the stop, not by the client's 10-second time-out.
  EXPECT_EQ(stalled.message(), "Your T-Mobile box sent an answer Kestrin couldn't read.");
}

TEST(SimulatorStart, AddressOfOurChoiceAndAnAddressInUse) {
  BoxSimulator first;
  ASSERT_EQ(first.start(), std::nullopt);
  EXPECT_TRUE(first.address().starts_with("127."));
  BoxSimulator second;
  const MaybeMessage failed = second.start(first.address());
  ASSERT_TRUE(failed.has_value());
  // Only the beginning is compared, as the reason in the brackets comes from elsewhere and isn't
  // fixed by this test.
  EXPECT_TRUE(failed->starts_with("The box simulator couldn't listen on " + first.address() + " port 80 (")) << *failed;
  first.stop();
  // The simulator whose start failed can be started again once the address is free.
  EXPECT_EQ(second.start(first.address()), std::nullopt);
  EXPECT_EQ(second.address(), first.address());
  // A full exchange, to show that the second box really serves on the address it took over.
  EXPECT_EQ(signal_from_answer(box_request(second.address(), "GET", "/TMI/v1/gateway?get=all", std::nullopt,
                                           std::nullopt)).has_5g,
            true);
}

}  // namespace
}  // namespace kestrin
