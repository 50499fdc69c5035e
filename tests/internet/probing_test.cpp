#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "internet/probing.h"
#include "probe_stand_in.h"

namespace kestrin {
namespace {

using namespace std::chrono_literals;

// The probe takes the same way as a configured line, through parse_probe_line. The result is
// dereferenced unchecked, so path and text must make a line it accepts. An empty text makes a
// probe that wants a 204.
InternetProbe probe_at(const ProbeStandIn& stand_in, std::string_view path, std::string_view text) {
  return *parse_probe_line(stand_in.url(path) + "|" + std::string(text));
}

class Probing : public ::testing::Test {
 protected:
  // start() gives no value on success. A fatal failure here makes GoogleTest skip the test body,
  // so no test runs without a server.
  void SetUp() override { ASSERT_EQ(stand_in.start(), std::nullopt); }
  ProbeStandIn stand_in;
};

TEST_F(Probing, VerdictsOfRealExchanges) {
  const std::string huge = "Microsoft NCSI" + std::string(3'000'000, 'x');
  stand_in.set("/ok", ProbeAnswer::reply(200, "Microsoft NCSI"));
  stand_in.set("/prefix", ProbeAnswer::reply(200, "Microsoft"));
  stand_in.set("/portal", ProbeAnswer::reply(302, "Microsoft NCSI"));
  stand_in.set("/busy", ProbeAnswer::reply(503, "Microsoft NCSI"));
  stand_in.set("/204", ProbeAnswer::reply(204));
  stand_in.set("/huge", ProbeAnswer::reply(200, huge));
  stand_in.set("/huge-wrong", ProbeAnswer::reply(200, std::string(3'000'000, 'y')));
  stand_in.set("/stall", ProbeAnswer::stalled());
  struct Case {
    InternetProbe probe;
    bool passes;
  };
  const std::vector<Case> cases = {
      {probe_at(stand_in, "/ok", "Microsoft NCSI"), true},
      {probe_at(stand_in, "/ok", "Something else"), false},
      {probe_at(stand_in, "/prefix", "Microsoft NCSI"), false},
      {probe_at(stand_in, "/portal", "Microsoft NCSI"), false},
      {probe_at(stand_in, "/busy", "Microsoft NCSI"), false},
      {probe_at(stand_in, "/204", ""), true},
      {probe_at(stand_in, "/204", "Microsoft NCSI"), false},
      {probe_at(stand_in, "/missing", "Microsoft NCSI"), false},
      {probe_at(stand_in, "/huge", "Microsoft NCSI"), true},
      {probe_at(stand_in, "/huge-wrong", "Microsoft NCSI"), false},
      {probe_at(stand_in, "/stall", "Microsoft NCSI"), false},
      // Nothing listens on that port: the connection is refused.
      {*parse_probe_line("http://" + stand_in.address() + ":81/ok|Microsoft NCSI"), false},
  };
  std::vector<InternetProbe> probes;
  for (const Case& c : cases) probes.push_back(c.probe);
  // One round asks all twelve probes, so the 1500 ms must be enough for the good ones while the
  // stalled one uses them up. The cap of 65,536 bytes cuts both bodies of about 3,000,000 bytes
  // short, and their beginning alone decides.
  const std::vector<bool> verdicts = ProbeRound(probes, ProbeLimits{1500ms, 64 * 1024}).verdicts();
  // Verdicts come in the order of the probes, and the loop below indexes both lists with one
  // counter, so their sizes must match first.
  ASSERT_EQ(verdicts.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(verdicts[i], cases[i].passes) << cases[i].probe.url;
}

TEST_F(Probing, AHugeBodyIsReadOnlyUpToTheCap) {
  stand_in.set("/huge", ProbeAnswer::reply(200, "Microsoft NCSI" + std::string(3'000'000, 'x')));
  const Result<HttpReply> reply = ask_probe(probe_at(stand_in, "/huge", "Microsoft NCSI"),
                                            std::chrono::steady_clock::now() + 5s, 4096);
  ASSERT_TRUE(reply.ok()) << reply.message();
  EXPECT_EQ(reply->status, 200u);
  // Reaching the cap isn't a failure: the reply keeps its status and the beginning of the body,
  // which is all a verdict needs.
  EXPECT_LT(reply->body.size(), 4096u);
  EXPECT_TRUE(reply->body.starts_with("Microsoft NCSI"));
}

TEST_F(Probing, AStalledProbeDelaysNeitherTheOtherNorTheRoundPastItsLimit) {
  stand_in.set("/stall", ProbeAnswer::stalled());
  stand_in.set("/ok", ProbeAnswer::reply(200, "Microsoft NCSI"));
  // The clock starts before the round is built, so time spent in its constructor counts as well.
  const auto start = std::chrono::steady_clock::now();
  ProbeRound round(
      {probe_at(stand_in, "/stall", "Microsoft NCSI"), probe_at(stand_in, "/ok", "Microsoft NCSI")},
      ProbeLimits{2s, 64 * 1024});
  const std::vector<bool> verdicts = round.verdicts();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(verdicts, (std::vector<bool>{false, true}));
  // Asked one after the other, the second request would have come 2 s after the first.
  const std::vector<ProbeRequest> requests = stand_in.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Either request may arrive first, so the earlier time is taken from the later one to keep the
  // difference from going negative.
  const auto apart = requests[0].came > requests[1].came ? requests[0].came - requests[1].came
                                                         : requests[1].came - requests[0].came;
  EXPECT_LT(apart, 1s);
  // The round gives up on the stalled probe at its limit, not later.
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 4s);
}

TEST_F(Probing, RequestsCarryTheProgramsNameAndNoCookie) {
  stand_in.set("/ok", ProbeAnswer::reply(200, "OK"));
  EXPECT_EQ(ProbeRound({probe_at(stand_in, "/ok", "OK")}).verdicts(), std::vector<bool>{true});
  const std::vector<ProbeRequest> requests = stand_in.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/ok");
  // The line break in front makes the match begin at the start of a header line, not somewhere
  // inside another header's value.
  EXPECT_NE(requests[0].head.find("\r\nUser-Agent: T-Mobile-Kestrin/1.1"), std::string::npos);
  EXPECT_EQ(requests[0].head.find("Cookie"), std::string::npos);
  EXPECT_EQ(requests[0].head.find("Proxy"), std::string::npos);
}

// This needs no server, so it doesn't use the fixture. A round with nothing to ask must return an
// empty list without waiting for a time limit.
TEST(ProbeRoundWithoutProbes, GivesNoVerdictAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ProbeRound({}).verdicts().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace kestrin
