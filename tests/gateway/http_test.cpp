#include "gateway/http.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "box_simulator.h"
#include "platform/os_error.h"
#include "platform/socket.h"
#include "support/socket_errors.h"

namespace kestrin {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUnreadable = "Your T-Mobile box sent an answer Kestrin couldn't read.";

std::string unreachable(const std::string& address, const std::string& error) {
  return fill("Your T-Mobile box at {} couldn't be reached ({}).", {address, error});
}

std::string outcome(const Result<HttpReply>& r) {
  return r ? fill("{} [{}]", {decimal(r->status), r->body}) : r.message();
}

TEST(HttpRequest, BytesFollowTheTemplates) {
  struct Case {
    std::string method;
    std::optional<std::string> token, body;
    std::string bytes;
  };
  const Case cases[] = {
      {"GET", std::nullopt, std::nullopt,
       "GET /TMI/v1/x HTTP/1.1\r\nHost: 192.168.12.1\r\nConnection: close\r\nAccept: application/json\r\n\r\n"},
      {"GET", "tok", std::nullopt,
       "GET /TMI/v1/x HTTP/1.1\r\nHost: 192.168.12.1\r\nConnection: close\r\nAccept: application/json\r\n"
       "Authorization: Bearer tok\r\n\r\n"},
      {"POST", "tok", std::nullopt,
       "POST /TMI/v1/x HTTP/1.1\r\nHost: 192.168.12.1\r\nConnection: close\r\nAccept: application/json\r\n"
       "Authorization: Bearer tok\r\nContent-Length: 0\r\n\r\n"},
      // Content-Length counts bytes: "é" is two.
      {"POST", std::nullopt, "{\"a\":\"\xC3\xA9\"}",
       "POST /TMI/v1/x HTTP/1.1\r\nHost: 192.168.12.1\r\nConnection: close\r\nAccept: application/json\r\n"
       "Content-Type: application/json\r\nContent-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}"},
      // Only a POST without a body says Content-Length: 0.
      {"post", std::nullopt, std::nullopt,
       "post /TMI/v1/x HTTP/1.1\r\nHost: 192.168.12.1\r\nConnection: close\r\nAccept: application/json\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request_bytes("192.168.12.1", c.method, "/TMI/v1/x", c.token, c.body), c.bytes) << c.method;
  }
}

TEST(HttpAnswer, StatusHeadAndBody) {
  struct Case {
    std::string bytes;
    std::string outcome;  // "status [body]" or the message
  };
  const std::string unreadable(kUnreadable);
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", "200 [{}]"},
      {"HTTP/1.1 404 Not Found\r\n\r\nnothing here", "404 [nothing here]"},
      {"HTTP/1.1 +204\r\n\r\n", "204 []"},
      {"HTTP/1.1\t4294967295 Big\r\n\r\n", "4294967295 []"},
      {"  HTTP/1.1   200\r\n\r\nx", "200 [x]"},
      {"HTTP/1.1\xC2\xA0" "301 Moved\r\n\r\n", "301 []"},  // a no-break space splits words too
      {"X 999999 y\r\n\r\n", "999999 []"},  // any number is a status
      // The body runs to the close, whatever Content-Length says.
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "200 [abcdef]"},
      {"HTTP/1.1 200 OK\r\n\r\na\xFF" "b", "200 [a\xEF\xBF\xBD" "b]"},
      {"HTTP/1.1 200 OK\r\n\r\n\r\n\r\n", "200 [\r\n\r\n]"},
      {"HTTP/1.1 2x0 OK\r\n\r\n{}", unreadable},
      {"HTTP/1.1 4294967296 OK\r\n\r\n", unreadable},
      {"HTTP/1.1 -200 OK\r\n\r\n", unreadable},
      {"HTTP/1.1\r\n\r\n{}", unreadable},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n{}", unreadable},
      {"HTTP/1.1 200 OK\n\n{}", unreadable},
      {"", unreadable},
      {"\r\n\r", unreadable},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(read_answer(c.bytes)), c.outcome) << c.bytes;
}

TEST(HttpAnswer, ChunkedCoding) {
  struct Case {
    std::string head_line;
    std::string raw_body;
    std::string outcome;
  };
  const std::string unreadable(kUnreadable);
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  const Case cases[] = {
      {"Transfer-Encoding: chunked", "1a;ext\r\n" + letters + "\r\n0\r\n\r\n", "200 [" + letters + "]"},
      {"transfer-encoding:CHUNKED", "3\r\nabc\r\n2\r\nde\r\n0\r\n", "200 [abcde]"},
      {"TRANSFER-ENCODING: gzip, chunked", "A\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n", "200 [0123456789]"},
      {"Transfer-Encoding: chunked", " +3 ; x=y\r\nabc\r\n0\r\n", "200 [abc]"},
      {"Transfer-Encoding: chunked", "3\r\nabcXY0\r\n", "200 [abc]"},  // the 2 bytes after a chunk go unchecked
      {"Transfer-Encoding: chunked", "0\r\n", "200 []"},
      {"Transfer-Encoding: chunked", "0x1a\r\n" + letters + "\r\n0\r\n", unreadable},
      {"Transfer-Encoding: chunked", "ILLEGAL\r\nabc\r\n0\r\n", unreadable},
      {"Transfer-Encoding: chunked", ";\r\n\r\n0\r\n", unreadable},
      {"Transfer-Encoding: chunked", "12345678123456789\r\nabc\r\n0\r\n", unreadable},
      {"Transfer-Encoding: chunked", "3\r\nabc\r\n", unreadable},  // no zero-size chunk
      {"Transfer-Encoding: chunked", "3\r\nabc\r", unreadable},
      {"Transfer-Encoding: chunked", "5\r\nabc", unreadable},
      {"Transfer-Encoding: chunked", "3abc", unreadable},
      {"Transfer-Encoding: chunked", "", unreadable},
      // Not chunked: a blank before the colon, or no "chunked" after it.
      {"Transfer-Encoding : chunked", "3\r\nabc\r\n0\r\n", "200 [3\r\nabc\r\n0\r\n]"},
      {"X-Note: chunked", "3\r\nabc", "200 [3\r\nabc]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(read_answer("HTTP/1.1 200 OK\r\n" + c.head_line + "\r\n\r\n" + c.raw_body)), c.outcome)
        << c.head_line << " | " << c.raw_body;
  }
}

class HttpExchange : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(box.start(), std::nullopt); }
  Result<HttpReply> get_all() {
    return box_request(box.address(), "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
  }
  BoxSimulator box;
};

TEST_F(HttpExchange, FaultsOfTheBox) {
  const Result<HttpReply> normal = get_all();
  ASSERT_TRUE(normal) << normal.message();
  ASSERT_EQ(normal->status, 200u);

  struct Case {
    Fault fault;
    std::string outcome;  // empty: the normal answer
  };
  const std::string unreadable(kUnreadable);
  const Case cases[] = {
      {Fault::chunks({1, 7, 300}), ""},
      {Fault::chunks({}), ""},
      {Fault::trickle(97, 1ms), ""},
      {Fault::answer(503, "busy"), "503 [busy]"},
      {Fault::answer(408, ""), "408 [{\n  \"result\": {\n    \"error\": \"Error\",\n    \"message\": \"Request "
                               "Timeout\",\n    \"statusCode\": 408\n  }\n}]"},
      {Fault::broken_chunks("ILLEGAL"), unreadable},
      {Fault::broken_chunks("0x45c"), unreadable},
      {Fault::cut(30), unreadable},
      {Fault::without_blank_line(), unreadable},
      {Fault::status_word("2x0"), unreadable},
      {Fault::close_at_once(), unreadable},
  };
  for (const Case& c : cases) {
    box.add_fault(c.fault);
    const Result<HttpReply> r = get_all();
    EXPECT_EQ(outcome(r), c.outcome.empty() ? outcome(normal) : c.outcome) << static_cast<int>(c.fault.kind);
  }
}

TEST_F(HttpExchange, ReadsAtMostFiveMillionBytes) {
  const Result<HttpReply> normal = get_all();
  ASSERT_TRUE(normal);
  box.add_fault(Fault::over_limit(6'000'000));
  const Result<HttpReply> r = get_all();
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(r->status, 200u);
  // The box's head is 95 bytes here (status line, Content-Type, a 7-digit Content-Length,
  // Connection, blank line); the body is what is left of the first 5,000,000 bytes.
  EXPECT_EQ(r->body.size(), 5'000'000u - 95);
  EXPECT_TRUE(r->body.starts_with(normal->body));
  EXPECT_EQ(r->body.find_first_not_of(' ', normal->body.size()), std::string::npos);
}

// Tests of other parts shorten the limits; the checks stay the same.
TEST_F(HttpExchange, ShorterLimits) {
  ExchangeLimits limits;
  limits.send_receive_time = 300ms;
  limits.largest_answer = 200;
  const auto request = [&] {
    return box_request(limits, box.address(), "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
  };
  box.add_fault(Fault::stall());
  EXPECT_EQ(outcome(request()), unreachable(box.address(), os_error_text(kReceiveTimedOut)));
  // Each receive waits at most the limit, however long the whole answer takes.
  box.add_fault(Fault::trickle(40, 100ms));
  const Result<HttpReply> slow = request();
  const Result<HttpReply> whole = get_all();
  ASSERT_TRUE(slow) << slow.message();
  ASSERT_TRUE(whole);
  // Cut at 200 bytes: the 92-byte head, then the first 108 bytes of the body.
  EXPECT_EQ(slow->body, whole->body.substr(0, 108));
}

TEST(HttpConnect, RefusedConnection) {
  // Port 80 of an address nobody listens on (the simulators pick from 127.64.0.0/10).
  const std::string address = "127.63.0.1";
  EXPECT_EQ(outcome(box_request(address, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt)),
            unreachable(address, os_error_text(kRefused)));
}

TEST(HttpLookup, FailedLookupGivesTheSystemsText) {
  // A 64-letter label cannot go into a DNS query, so the resolver refuses it without
  // asking any name server.
  const std::string name = std::string(64, 'a') + ".invalid";
  const Result<HttpReply> r = box_request(name, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
  ASSERT_FALSE(r);
  const std::string prefix = unreachable(name, "");
  EXPECT_TRUE(r.message().starts_with(prefix.substr(0, prefix.size() - 3))) << r.message();
  EXPECT_NE(r.message().find(" (os error "), std::string::npos) << r.message();
  EXPECT_TRUE(r.message().ends_with(")).")) << r.message();
}

// Real time limits, one case each: 10 s for a box that never answers, 5 s for a connection
// that is never set up.
TEST_F(HttpExchange, StalledAnswerTimesOutAfterTenSeconds) {
  box.add_fault(Fault::stall());
  const auto start = std::chrono::steady_clock::now();
  const Result<HttpReply> r = get_all();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome(r), unreachable(box.address(), os_error_text(kReceiveTimedOut)));
  EXPECT_GE(waited, 9500ms);
  EXPECT_LT(waited, 14s);
}

TEST(HttpConnect, ConnectionNotSetUpTimesOutAfterFiveSeconds) {
  // A listener that never accepts, with a backlog of 0: once its queue holds one
  // connection, the system drops further connection requests, so they time out.
  std::mt19937 random(std::random_device{}());
  std::string address;
  Result<Socket> listener = Message{};
  for (int attempt = 0; attempt < 20 && !listener; ++attempt) {
    address = fill("127.{}.{}.{}", {decimal(64 + random() % 64), decimal(random() % 256), decimal(1 + random() % 254)});
    listener = listen_tcp(address, 80, 0);
  }
  ASSERT_TRUE(listener) << listener.message();
  Result<Socket> first = connect_tcp(address, 80, 2s);
  ASSERT_TRUE(first) << first.message();
  // A time-out is no refusal: port 8080 is not tried, so a box that is not there costs one
  // connect limit, not two.
  BoxSimulator on_8080;
  ASSERT_EQ(on_8080.start(address, 8080), std::nullopt);

  const auto start = std::chrono::steady_clock::now();
  const Result<HttpReply> r = box_request(address, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome(r), unreachable(address, "connection timed out"));
  EXPECT_GE(waited, 4500ms);
  EXPECT_LT(waited, 9s);
  EXPECT_TRUE(on_8080.requests().empty());
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

TEST(BoxAddress, HostPortAndIpv6Literals) {
  struct Case {
    std::string text;
    std::string outcome;             // host and port, or the reason
    std::string host_80, host_8080;  // the Host value on port 80 and on 8080
  };
  const Case cases[] = {
      {"192.168.12.1", "192.168.12.1 -", "192.168.12.1", "192.168.12.1:8080"},
      {"192.168.12.1:8080", "192.168.12.1 8080", "", ""},
      {"router.lan:80", "router.lan 80", "", ""},
      {"box:1", "box 1", "", ""},
      {"box:65535", "box 65535", "", ""},
      {"fe80::1", "fe80::1 -", "[fe80::1]", "[fe80::1]:8080"},
      {"[fe80::1]", "fe80::1 -", "", ""},
      {"[2001:db8::7]:8080", "2001:db8::7 8080", "", ""},
      {"box:0", "bad port 0", "", ""},
      {"box:65536", "bad port 65536", "", ""},
      {"box:123456", "bad port 123456", "", ""},
      {"box:", "bad port", "", ""},
      {"box:+80", "bad port +80", "", ""},
      {"box:8o", "bad port 8o", "", ""},
      {"[::1]:", "bad port", "", ""},
      {"[::1]:x", "bad port x", "", ""},
      // Anything after the brackets but a port is no address.
      {"[::1]x", std::string(kTypeOnlyAddress), "", ""},
      // A zone is for connecting only: the box never sees it.
      {"fe80::1%12", "fe80::1%12 -", "[fe80::1]", "[fe80::1]:8080"},
      {"[fe80::1%eth0]:8080", "fe80::1%eth0 8080", "", ""},
      {"fe80::1%", std::string(kTypeOnlyAddress), "", ""},
      {"1:2:3:4:5:6:7:8:9", std::string(kTypeOnlyAddress), "", ""},
      {"::ffff:192.168.12.1", "::ffff:192.168.12.1 -", "[::ffff:192.168.12.1]",
       "[::ffff:192.168.12.1]:8080"},
      {"12:34", "12 34", "", ""},
      {" http://192.168.12.1/ ", "192.168.12.1 -", "192.168.12.1", "192.168.12.1:8080"},
  };
  for (const Case& c : cases) {
    const Result<BoxAddress> box = parse_box_address(c.text);
    EXPECT_EQ(
        box ? box->host + " " + (box->port ? decimal(unsigned{*box->port}) : "-") : box.message(),
        c.outcome)
        << c.text;
    if (!box || c.host_80.empty()) continue;
    EXPECT_EQ(host_value(*box, 80), c.host_80) << c.text;
    EXPECT_EQ(host_value(*box, 8080), c.host_8080) << c.text;
  }
  const std::string bad = "192.168.12.1:99999";
  EXPECT_EQ(
      box_request(bad, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt).message(),
      unreachable(bad, "bad port 99999"));
}

std::string host_line(const RecordedRequest& request) {
  return request.header("host").value_or("none");
}

// Addresses typed as a browser shows them reach the box with the Host line of the bare
// address; anything that is more than an address is refused before a byte is sent.
TEST(BoxAddress, AsPeopleTypeThem) {
  BoxSimulator box;
  ASSERT_EQ(box.start(), std::nullopt);
  const std::string a = box.address();
  const std::string https(kHttpsRefused), type_only(kTypeOnlyAddress);
  const std::pair<std::string, std::string> cases[] = {
      {"http://" + a + "/", a},
      {"HTTP://" + a, a},
      {"  " + a + "\t ", a},
      {a + "/", a},
      {"Http://" + a + ":80/", a},
      {"https://" + a, https},
      {"HTTPS://" + a + "/", https},
      {a + "/TMI/v1", type_only},
      {"http://admin@" + a, type_only},
      {a + "?x=1", type_only},
      {"http://" + a + "//", type_only},
      {a + "#top", type_only},
      {"my box", type_only},
      {"http://", type_only},
      {"", type_only},
  };
  for (const auto& [typed, expected] : cases) {
    SCOPED_TRACE(typed);
    box.clear_requests();
    const Result<HttpReply> r =
        box_request(typed, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
    if (expected == https || expected == type_only) {
      EXPECT_EQ(r.message(), expected);
      EXPECT_TRUE(box.requests().empty());
      continue;
    }
    ASSERT_TRUE(r) << r.message();
    ASSERT_EQ(box.requests().size(), 1u);
    EXPECT_EQ(host_line(box.requests()[0]), expected);
  }
}

// An IPv6 literal, bare or in brackets, is connected to as one (where this machine has ::1).
TEST(BoxAddress, Ipv6LoopbackAsTyped) {
  BoxSimulator box;
  if (box.start("::1", 80)) GTEST_SKIP() << "no IPv6 loopback here";
  for (const std::string typed : {"::1", "[::1]", "http://[::1]/", "[::1]:80"}) {
    box.clear_requests();
    const Result<HttpReply> r =
        box_request(typed, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
    ASSERT_TRUE(r) << typed << ": " << r.message();
    EXPECT_EQ(host_line(box.requests().at(0)), "[::1]") << typed;
  }
}

// A box on 8080 only (port 80 refused): found on the first exchange, and remembered, so a
// box that starts answering on 80 later is not asked.
TEST(BoxPort, FallsBackTo8080OnlyWhenPort80RefusesAndRemembersIt) {
  BoxSimulator box_8080;
  ASSERT_EQ(box_8080.start("", 8080), std::nullopt);
  const std::string address = box_8080.address();
  const auto get_all = [&] {
    return box_request(address, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
  };
  ASSERT_EQ(get_all()->status, 200u);
  ASSERT_EQ(box_8080.requests().size(), 1u);
  EXPECT_EQ(host_line(box_8080.requests()[0]), address + ":8080");

  BoxSimulator box_80;
  ASSERT_EQ(box_80.start(address, 80), std::nullopt);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(get_all()->status, 200u);
  EXPECT_EQ(box_8080.requests().size(), 4u);
  EXPECT_TRUE(box_80.requests().empty());

  // Another address forgets it: the next box is tried on 80 first again.
  BoxSimulator other;
  ASSERT_EQ(other.start(), std::nullopt);
  ASSERT_TRUE(box_request(other.address(), "GET", "/", std::nullopt, std::nullopt));
  ASSERT_EQ(get_all()->status, 200u);
  EXPECT_EQ(box_80.requests().size(), 1u);
  EXPECT_EQ(host_line(box_80.requests()[0]), address);
}

// Any failure but a refusal is the box's answer on port 80: 8080 is never tried for it.
TEST(BoxPort, NoFallbackAfterAnyOtherFailure) {
  BoxSimulator box_80;
  ASSERT_EQ(box_80.start(), std::nullopt);
  BoxSimulator box_8080;
  ASSERT_EQ(box_8080.start(box_80.address(), 8080), std::nullopt);
  box_80.add_fault(Fault::stall());
  ExchangeLimits limits;
  limits.send_receive_time = 300ms;
  const Result<HttpReply> r = box_request(limits, box_80.address(), "GET",
                                          "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
  EXPECT_EQ(outcome(r), unreachable(box_80.address(), os_error_text(kReceiveTimedOut)));
  EXPECT_TRUE(box_8080.requests().empty());
}

// An address with its port, IPv4 and IPv6: only that port, and the exact Host line.
TEST(BoxPort, AnAddressWithAPort) {
  const std::uint16_t port = static_cast<std::uint16_t>(20000 + std::random_device{}() % 20000);
  struct Case {
    std::string listen_on, router, host;
  };
  BoxSimulator v4;
  ASSERT_EQ(v4.start("", port), std::nullopt);
  const Case cases[] = {
      {v4.address(), v4.address() + ":" + decimal(unsigned{port}),
       v4.address() + ":" + decimal(unsigned{port})},
      {"::1", "[::1]:" + decimal(unsigned{port}), "[::1]:" + decimal(unsigned{port})},
  };
  BoxSimulator v6;
  if (v6.start("::1", port)) {
    std::printf("IPv6 loopback not available here; the IPv6 case is left out.\n");
  }
  for (const Case& c : cases) {
    BoxSimulator& box = c.listen_on == "::1" ? v6 : v4;
    if (box.address().empty()) continue;
    const Result<HttpReply> r =
        box_request(c.router, "GET", "/TMI/v1/gateway?get=all", std::nullopt, std::nullopt);
    ASSERT_TRUE(r) << c.router << ": " << r.message();
    ASSERT_FALSE(box.requests().empty());
    EXPECT_EQ(host_line(box.requests().back()), c.host) << c.router;
    const std::string start = "GET /TMI/v1/gateway?get=all HTTP/1.1\r\nHost: " + c.host + "\r\n";
    EXPECT_EQ(box.requests().back().raw.substr(0, start.size()), start) << c.router;
  }
  // A port given is not swapped for another when it refuses.
  const std::string refused = "127.63.0.1:" + decimal(unsigned{port});
  EXPECT_EQ(box_request(refused, "GET", "/", std::nullopt, std::nullopt).message(),
            unreachable(refused, os_error_text(kRefused)));
}

// The save's case: the request went out whole and no answer head came back.
TEST_F(HttpExchange, AnAnswerThatNeverCameIsToldApart) {
  const std::pair<std::optional<Fault>, bool> cases[] = {
      {std::nullopt, false},          {Fault::answer(500), false},
      {Fault::close_at_once(), true}, {Fault::apply_then_close(), true},
      {Fault::cut(30), true},         {Fault::without_blank_line(), true},
      {Fault::stall(), true},
  };
  ExchangeLimits limits;
  limits.send_receive_time = 300ms;
  for (const auto& [fault, lost] : cases) {
    if (fault) box.add_fault(*fault);
    const Exchange exchange = box_exchange(limits, box.address(), "GET", "/TMI/v1/gateway?get=all",
                                           std::nullopt, std::nullopt);
    EXPECT_EQ(exchange.answer_lost, lost) << (fault ? static_cast<int>(fault->kind) : -1);
  }
  const Exchange refused =
      box_exchange(limits, "127.63.0.1", "GET", "/", std::nullopt, std::nullopt);
  EXPECT_FALSE(refused.reply);
  EXPECT_FALSE(refused.answer_lost);
}

}  // namespace
}  // namespace kestrin
