/*
 * Checks the parts of the internet probes that need no network: reading an "address|text" line,
 * making the list of probes to ask, writing the request and judging an answer. Fixed strings go
 * into parse_probe_line, probe_list, probe_request_bytes and probe_passes, and the results are
 * compared with literal values, refusal messages included. The request and verdict tests get their
 * probes from parse_probe_line and dereference the result at once, so they work only while those
 * lines can be read. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internet/probe.h"

namespace kestrin {
namespace {

TEST(ProbeLine, ReadsAddressesItCanAsk) {
  struct Case {
    std::string line;
    std::string host;
    std::uint16_t port;
    std::string path;
    std::string text;
  };
  const Case cases[] = {
      {"http://www.msftncsi.com/ncsi.txt|Microsoft NCSI", "www.msftncsi.com", 80, "/ncsi.txt",
       "Microsoft NCSI"},
      {"  HTTP://Example.org:8080/a/b?c=d|OK ", "Example.org", 8080, "/a/b?c=d", "OK"},
      {"http://192.0.2.7|", "192.0.2.7", 80, "/", ""},
      {"http://[::1]:81/gen_204|", "::1", 81, "/gen_204", ""},
      {"http://[fe80::1]/x|a|b", "fe80::1", 80, "/x", "a|b"},
      {"http://host?probe=1|yes", "host", 80, "/?probe=1", "yes"},
      {"http://host:65535/|x", "host", 65535, "/", "x"},
  };
  for (const Case& c : cases) {
    const Result<InternetProbe> probe = parse_probe_line(c.line);
    // The fields compared below exist only in a probe that was read, so a refusal has to end the
    // test here. The message then tells which rule turned the line down.
    ASSERT_TRUE(probe.ok()) << c.line << ": " << probe.message();
    EXPECT_EQ(probe->host, c.host) << c.line;
    EXPECT_EQ(probe->port, c.port) << c.line;
    EXPECT_EQ(probe->path, c.path) << c.line;
    EXPECT_EQ(probe->text, c.text) << c.line;
  }
}

// Each message quotes the address without the "|" and the text, or the whole line when it has no
// "|". The port must be plain digits from 1 to 65535: 0, 65536, an empty port and "+80" all get
// the same message. The path goes into the request line as it stands, so a line break in it would
// end that line early and begin a header of its own.
TEST(ProbeLine, RefusesWhatItCannotAskWithAReason) {
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"http://www.msftncsi.com/ncsi.txt",
       "The internet probe \"http://www.msftncsi.com/ncsi.txt\" has no \"|\" and text after its "
       "address, so "
       "Kestrin ignores it."},
      {"https://example.org/|x",
       "The internet probe \"https://example.org/\" isn't a plain http:// address, so Kestrin "
       "ignores it."},
      {"example.org/|x",
       "The internet probe \"example.org/\" isn't a plain http:// address, so Kestrin ignores it."},
      {"ftp://example.org/|x",
       "The internet probe \"ftp://example.org/\" isn't a plain http:// address, so Kestrin "
       "ignores it."},
      {"http:///path|x",
       "The internet probe \"http:///path\" has no host name, so Kestrin ignores it."},
      {"http://:80/|x",
       "The internet probe \"http://:80/\" has no host name, so Kestrin ignores it."},
      {"http://user@evil.example/|x",
       "The internet probe \"http://user@evil.example/\" has a bad host name, so Kestrin ignores "
       "it."},
      {"http://a..b/|x",
       "The internet probe \"http://a..b/\" has a bad host name, so Kestrin ignores it."},
      {"http://[::1/|x",
       "The internet probe \"http://[::1/\" has a bad host name, so Kestrin ignores it."},
      {"http://[]/|x",
       "The internet probe \"http://[]/\" has a bad host name, so Kestrin ignores it."},
      {"http://[::1]x/|x",
       "The internet probe \"http://[::1]x/\" has a bad host name, so Kestrin ignores it."},
      {"http://h\xC3\xA9.example/|x",
       "The internet probe \"http://h\xC3\xA9.example/\" has a bad host name, so Kestrin ignores "
       "it."},
      {"http://host:0/|x",
       "The internet probe \"http://host:0/\" has a port that isn't a number from 1 to 65535, so "
       "Kestrin ignores it."},
      {"http://host:65536/|x",
       "The internet probe \"http://host:65536/\" has a port that isn't a number from 1 to 65535, "
       "so Kestrin ignores "
       "it."},
      {"http://host:/|x",
       "The internet probe \"http://host:/\" has a port that isn't a number from 1 to 65535, so "
       "Kestrin ignores it."},
      {"http://host:+80/|x",
       "The internet probe \"http://host:+80/\" has a port that isn't a number from 1 to 65535, so "
       "Kestrin ignores it."},
      {"http://host/a b|x",
       "The internet probe \"http://host/a b\" has a blank or a character a web address can't "
       "hold, so Kestrin "
       "ignores it."},
      {"http://host/a\r\nCookie: x|x",
       "The internet probe \"http://host/a\r\nCookie: x\" has a blank or a character a web address "
       "can't hold, so "
       "Kestrin ignores it."},
      {"http://host/|a\nb",
       "The internet probe \"http://host/\" has a line break in its text, so Kestrin ignores it."},
  };
  for (const Case& c : cases) {
    const Result<InternetProbe> probe = parse_probe_line(c.line);
    ASSERT_FALSE(probe.ok()) << c.line;
    // The whole message is compared, so new wording in the parser has to be repeated in this
    // table.
    EXPECT_EQ(probe.message(), c.message);
  }
}

// No lines at all give the two built-in probes in a fixed order. Of the two lines in own, the
// https one ends up in refusals and the other in probes, so one bad line doesn't spoil the rest.
TEST(ProbeLine, DefaultsStandInForNoLinesAndBadLinesAreLeftOut) {
  const ProbeList defaults = probe_list({});
  ASSERT_EQ(defaults.probes.size(), 2u);
  EXPECT_EQ(defaults.probes[0].host, "www.msftconnecttest.com");
  EXPECT_EQ(defaults.probes[0].path, "/connecttest.txt");
  EXPECT_EQ(defaults.probes[0].text, "Microsoft Connect Test");
  EXPECT_EQ(defaults.probes[1].host, "www.msftncsi.com");
  EXPECT_EQ(defaults.probes[1].text, "Microsoft NCSI");
  EXPECT_TRUE(defaults.refusals.empty());

  // Lines of the user's own replace the defaults, even when none of them reads.
  const std::vector<std::string> lines = {"https://x/|y", "http://127.0.0.9/ok|OK"};
  const ProbeList own = probe_list(lines);
  ASSERT_EQ(own.probes.size(), 1u);
  EXPECT_EQ(own.probes[0].host, "127.0.0.9");
  ASSERT_EQ(own.refusals.size(), 1u);
  const std::vector<std::string> bad = {"nonsense"};
  EXPECT_TRUE(probe_list(bad).probes.empty());

  // A file with a thousand lines does not make a thousand threads at every check.
  const std::vector<std::string> many(1000, "http://127.0.0.9/ok|OK");
  // Equal lines aren't merged. With the limit of 8 the first 8 lines become probes, and each of
  // the other 992 gets a refusal of its own, though it could be read.
  const ProbeList capped = probe_list(many);
  EXPECT_EQ(capped.probes.size(), kMostProbes);
  ASSERT_EQ(capped.refusals.size(), 1000 - kMostProbes);
  EXPECT_EQ(capped.refusals[0],
            "Kestrin asks at most 8 internet probes, so it ignores \"http://127.0.0.9/ok\".");
}

// The Host header leaves out port 80 but carries any other port used here, and an IPv6 host gets
// back the brackets that parsing took off.
TEST(ProbeLine, RequestNamesTheProgramAndCarriesNoCookie) {
  EXPECT_EQ(
      probe_request_bytes(*parse_probe_line("http://www.msftncsi.com/ncsi.txt|Microsoft NCSI")),
      "GET /ncsi.txt HTTP/1.1\r\nHost: www.msftncsi.com\r\nUser-Agent: "
      "T-Mobile-Kestrin/1.1\r\nAccept: "
      "*/*\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
  // The first 40 bytes are the request line with 16, the Host line with 18 and the 6 letters
  // "User-A". That is enough to show the brackets, the port and that the next header follows
  // directly.
  EXPECT_EQ(probe_request_bytes(*parse_probe_line("http://[::1]:8080|")).substr(0, 40),
            "GET / HTTP/1.1\r\nHost: [::1]:8080\r\nUser-A");
}

// A probe with a text passes on status 200 and a body that begins with that text, and more may
// follow. A probe without a text passes on 204, while an empty 200 fails. The right text doesn't
// help a 302 or a 503. In the chunked case the pieces of 9 and 5 bytes must be joined to
// "Microsoft NCSI" before they are compared.
TEST(ProbeVerdict, PassesOnlyOnTheAgreedAnswer) {
  const InternetProbe text_probe = *parse_probe_line("http://h/ncsi.txt|Microsoft NCSI");
  const InternetProbe empty_probe = *parse_probe_line("http://h/generate_204|");
  struct Case {
    // Points to one of the two probes above, which outlive the table.
    const InternetProbe* probe;
    std::string answer;  // as received; empty: no answer at all
    bool passes;
  };
  const Case cases[] = {
      {&text_probe, "HTTP/1.1 200 OK\r\n\r\nMicrosoft NCSI", true},
      {&text_probe, "HTTP/1.1 200 OK\r\n\r\nMicrosoft NCSI\r\nand more", true},
      {&text_probe,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nMicrosoft\r\n5\r\n "
       "NCSI\r\n0\r\n\r\n",
       true},
      {&text_probe, "HTTP/1.1 200 OK\r\n\r\nMicrosoft NCS", false},  // the text's beginning only
      {&text_probe, "HTTP/1.1 200 OK\r\n\r\n<html>Sign in to the hotel Wi-Fi</html>", false},
      {&text_probe, "HTTP/1.1 200 OK\r\n\r\n", false},
      {&text_probe, "HTTP/1.1 204 No Content\r\n\r\n", false},
      {&text_probe, "HTTP/1.1 302 Found\r\nLocation: http://portal/\r\n\r\nMicrosoft NCSI", false},
      {&text_probe, "HTTP/1.1 503 Busy\r\n\r\nMicrosoft NCSI", false},
      {&text_probe, "HTTP/1.1 200 OK\r\n", false},  // cut off before the body
      {&text_probe, "", false},
      {&empty_probe, "HTTP/1.1 204 No Content\r\n\r\n", true},
      {&empty_probe, "HTTP/1.1 200 OK\r\n\r\n", false},
      {&empty_probe, "HTTP/1.1 301 Moved\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    // An empty answer becomes a failed Result, as if the exchange itself had failed, so
    // probe_passes must return false without looking for a reply. Other texts go through
    // read_answer, also the one cut off before its body.
    const Result<HttpReply> answer =
        c.answer.empty() ? Result<HttpReply>(Message{"refused"}) : read_answer(c.answer);
    EXPECT_EQ(probe_passes(*c.probe, answer), c.passes) << c.answer;
  }
}

}  // namespace
}  // namespace kestrin
