/*
 * Checks how the box's gateway answer becomes the two signal lines, the 5G and 4G flags, the up
 * time and the separate figures. Literal JSON covers odd and missing values, sample files cover
 * whole answers, and the simulator covers the full path through read_signal, down to the request
 * sent. Two results must stay apart throughout: a readable answer without signal says "none" with
 * flags set to false, while an unreadable one gives kFailure with flags unknown.
 */
#include "gateway/signal.h"

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "support/samples.h"

namespace kestrin {

// GoogleTest finds this through the namespace of SignalReading, so it has to stay outside the
// unnamed namespace. It prints the lines and flags, not the up time or the figures.
void PrintTo(const SignalReading& r, std::ostream* out) {
  for (const std::string& line : r.lines) *out << "[" << line << "] ";
  const auto flag = [](const std::optional<bool>& b) { return b ? (*b ? "yes" : "no") : "unknown"; };
  *out << "5G " << flag(r.has_5g) << ", 4G " << flag(r.has_4g);
}

namespace {

// A single line and no flags: after a failed read nothing is known about 5G or 4G, which is not
// the same as having neither.
const SignalReading kFailure{{"T-Mobile signal: couldn't be read from your box."}, std::nullopt, std::nullopt};

// Builds the expected reading from the text after each prefix, and "none" also turns that flag to
// false. The figures are left unset here and have checks of their own.
SignalReading reading(std::string line_5g, std::string line_4g, std::optional<double> up_time = std::nullopt) {
  const bool has_5g = line_5g != "none";
  const bool has_4g = line_4g != "none";
  return {{"T-Mobile 5G signal: " + line_5g, "T-Mobile 4G signal: " + line_4g}, has_5g, has_4g, up_time};
}

// "time.upTime" of the real answers.
constexpr double kKvd21UpTime = 30996;
constexpr double kG4seUpTime = 27653;

TEST(Signal, ReadsTheAnswer) {
  struct Case {
    std::string body;
    SignalReading expected;
  };
  // Bars decide whether there is a signal: missing, zero, negative or unreadable bars give "none",
  // even beside a good rsrp. Numbers may come in quotes, and 4.0 is written as 4. Other values
  // that can't be read drop out alone. Bands are trimmed, with blanks and non-strings skipped, so
  // six entries shrink to "n41 and n71". For the tower gNBID goes before eNBID: "12" beside 34
  // gives 12. JSON of another shape, even [1,2], is still a readable answer.
  const Case cases[] = {
      {R"({"signal":{"5g":{"bars":3}}})", reading("3 bars", "none")},
      {R"({"signal":{"5g":{"bars":"2"},"4g":{"bars":2.5}}})", reading("2 bars", "2.5 bars")},
      {R"({"signal":{"4g":{"bars":1,"rsrp":"-101","sinr":-3.5,"rsrq":"x"}}})", reading("none", "1 bars, RSRP -101, SINR -3.5")},
      {R"({"signal":{"5g":{"bars":0,"rsrp":-90,"bands":["n41"]},"4g":{"bars":-1}}})", reading("none", "none")},
      {R"({"signal":{"5g":{"bars":"many"},"4g":"4 bars"}})", reading("none", "none")},
      {R"({"signal":{"5g":{"bars":4,"bands":["n41",""," ",5," n71 ",null]}}})", reading("4 bars, band n41 and n71", "none")},
      {R"({"signal":{"5g":{"bars":4,"bands":[]},"4g":{"bars":4,"bands":"b66"}}})", reading("4 bars", "4 bars")},
      {R"({"signal":{"5g":{"bars":4,"eNBID":77},"4g":{"bars":4,"gNBID":"12","eNBID":34}}})",
       reading("4 bars, tower 77", "4 bars, tower 12")},
      {R"({"signal":{"5g":{"bars":4,"gNBID":"tower"}}})", reading("4 bars", "none")},
      {R"({"signal":{"5g":{"bars":4.0,"rsrp":-95.0,"sinr":12.5,"rsrq":-11,"bands":["n41"],"gNBID":411}}})",
       reading("4 bars, RSRP -95, SINR 12.5, RSRQ -11, band n41, tower 411", "none")},
      {"{}", reading("none", "none")},
      // How long the box has been up, when it says.
      {R"({"signal":{},"time":{"upTime":120}})", reading("none", "none", 120)},
      {R"({"time":{"upTime":"86400"}})", reading("none", "none", 86400)},
      {R"({"time":{"upTime":-5}})", reading("none", "none")},
      {R"({"time":{"upTime":"soon"},"upTime":7})", reading("none", "none")},
      {"[1,2]", reading("none", "none")},
      {R"({"signal":"strong"})", reading("none", "none")},
      {"{\"signal\"", kFailure},
      {"", kFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(signal_from_answer(HttpReply{200, c.body}), c.expected) << c.body;
  // The status is checked first, so a good body under 401 isn't used. A connection error's own
  // message is replaced by the fixed failure line too.
  EXPECT_EQ(signal_from_answer(HttpReply{401, R"({"signal":{"5g":{"bars":3}}})"}), kFailure);
  EXPECT_EQ(signal_from_answer(Message{"Your T-Mobile box at x couldn't be reached (no address)."}), kFailure);
}

TEST(Signal, KeepsTheFiguresOfTheLines) {
  // The two raw strings join into one JSON body.
  const SignalReading r = signal_from_answer(HttpReply{
      200, R"({"signal":{"5g":{"bars":4.0,"rsrp":-95.0,"sinr":12.5,"bands":["n41"," n71"],"gNBID":411},)"
           R"("4g":{"bars":0,"rsrp":-90}}})"});
  // The figures hold cleaned values: numbers as numbers, bands joined as in the line, the tower as
  // text. The missing rsrq stays empty instead of becoming 0.
  EXPECT_EQ(r.figures_5g, (SignalFigures{4, -95, 12.5, std::nullopt, "n41 and n71", "411"}));
  EXPECT_EQ(r.figures_4g, SignalFigures{});  // no signal, no figures
  EXPECT_EQ(signal_from_answer(HttpReply{401, ""}).figures_5g, SignalFigures{});
}

TEST(Signal, SampleAnswersOfRealBoxes) {
  // Zero is a real value for SINR and the tower, so both are shown; only for bars does it mean no
  // signal. The last sample gives no up time, so none is expected.
  const std::pair<std::string, SignalReading> cases[] = {
      {"arcadyan-kvd21/gateway-all.json",
       reading("4 bars, RSRP -96, SINR 22, RSRQ -2, band n41, tower 0",
               "2 bars, RSRP -112, SINR 5, RSRQ -8, band b2, tower 310463", kKvd21UpTime)},
      {"sercomm-g4se/gateway-all.json",
       reading("3 bars, RSRP -105, SINR 13, RSRQ -10, band n41, tower 23270",
               "3 bars, RSRP -102, SINR 15, RSRQ -7, band b66, tower 23270", kG4seUpTime)},
      {"arcadyan-g4ar/gateway-signal.json", reading("4 bars, RSRP -96, SINR 0, RSRQ -14, band n71, tower 999999", "none")},
  };
  for (const auto& [file, expected] : cases) {
    EXPECT_EQ(signal_from_answer(HttpReply{200, test::read_sample(file)}), expected) << file;
  }
}

TEST(Signal, FromEveryModel) {
  // These values come through HTTP and the gateway request, so arcadyan_g4ar has an up time here,
  // unlike its signal sample above. A missing band list just shortens the line, as for 5G on
  // sagemcom_fast5688w.
  const std::pair<BoxModel, SignalReading> cases[] = {
      {BoxModel::arcadyan_kvd21, reading("4 bars, RSRP -96, SINR 22, RSRQ -2, band n41, tower 0",
                                         "2 bars, RSRP -112, SINR 5, RSRQ -8, band b2, tower 310463", kKvd21UpTime)},
      {BoxModel::sercomm_g4se, reading("3 bars, RSRP -105, SINR 13, RSRQ -10, band n41, tower 23270",
                                       "3 bars, RSRP -102, SINR 15, RSRQ -7, band b66, tower 23270", kG4seUpTime)},
      {BoxModel::arcadyan_g4ar,
       reading("4 bars, RSRP -96, SINR 0, RSRQ -14, band n71, tower 999999", "none", kKvd21UpTime)},
      {BoxModel::arcadyan_g5ar,
       reading("4 bars, RSRP -96, SINR 0, RSRQ -14, band n41 and n71, tower 999999", "none", kKvd21UpTime)},
      {BoxModel::sagemcom_fast5688w, reading("3 bars, RSRP -105, SINR 13, RSRQ -10, tower 23270",
                                             "3 bars, RSRP -102, SINR 15, RSRQ -7, band b66, tower 23270",
                                             kG4seUpTime)},
  };
  for (const auto& [model, expected] : cases) {
    BoxSimulator box(model);
    ASSERT_EQ(box.start(), std::nullopt);
    EXPECT_EQ(read_signal(box.address()), expected) << model_folder(model);
    const std::vector<RecordedRequest> requests = box.requests();
    // Reading the signal takes one request, with no sign-in before it and no Authorization header
    // in it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw, "GET /TMI/v1/gateway?get=all HTTP/1.1\r\nHost: " + box.address() +
                                   "\r\nConnection: close\r\nAccept: application/json\r\n\r\n");
  }
}

// A figure no box can measure is unknown: left out of the line and of the figures, so that
// neither the history nor its charts ever hold it.
TEST(Signal, ImplausibleFiguresAreUnknown) {
  struct Case {
    const char* figure;  // as the box sends it
    const char* key;
    bool kept;
  };
  // The limits themselves are kept and values just beyond them dropped: rsrp from -160 to -30,
  // rsrq from -40 to 0, sinr from -30 to 60. 1e999 is too large for a double, and quoted "inf" or
  // "NaN" are words that number parsers may accept, so neither may slip through as a figure.
  const Case cases[] = {
      {"-160", "rsrp", true},        {"-30", "rsrp", true},
      {"-160.5", "rsrp", false},     {"-29.9", "rsrp", false},
      {"-40", "rsrq", true},         {"0", "rsrq", true},
      {"-40.1", "rsrq", false},      {"0.5", "rsrq", false},
      {"-30", "sinr", true},         {"60", "sinr", true},
      {"-30.5", "sinr", false},      {"60.1", "sinr", false},
      {"2147483647", "rsrp", false}, {"-2147483648", "sinr", false},
      {"1e999", "rsrp", false},      {"-1e999", "rsrp", false},
      {"\"inf\"", "sinr", false},    {"\"-Infinity\"", "rsrq", false},
      {"\"NaN\"", "rsrp", false},    {"\"nan\"", "sinr", false},
  };
  // Maps the JSON key to the matching member, so one loop can check all three figures. A key other
  // than rsrp or sinr ends up at rsrq, so a new kind of figure needs its own branch.
  const auto name_of = [](std::string_view key) {
    return key == "rsrp"   ? &SignalFigures::rsrp
           : key == "sinr" ? &SignalFigures::sinr
                           : &SignalFigures::rsrq;
  };
  for (const Case& c : cases) {
    // The figure goes in as written, so text cases bring their own quotes: key rsrp with -160
    // gives {"signal":{"5g":{"bars":3,"rsrp":-160}}}.
    const std::string body =
        std::string(R"({"signal":{"5g":{"bars":3,")") + c.key + "\":" + c.figure + "}}}";
    const SignalReading r = signal_from_answer(HttpReply{200, body});
    // Two lines show that the answer was read and not taken as a failure. The ASSERT also stops
    // the test before lines[0] is used on an empty list.
    ASSERT_EQ(r.lines.size(), 2u) << body;
    EXPECT_EQ(r.has_5g, true) << body;
    EXPECT_EQ((r.figures_5g.*name_of(c.key)).has_value(), c.kept) << body;
    // The line is longer than the bare bars text exactly when the figure was kept. A dropped
    // figure must not take the signal with it, which is why has_5g stays true above.
    EXPECT_EQ(r.lines[0] != "T-Mobile 5G signal: 3 bars", c.kept) << body << " " << r.lines[0];
  }
  // Bars: a non-finite count is no count (no signal); more than 5 is 5 for the icon and the
  // history, while the line says what the box said.
  for (const char* bars : {"1e999", "\"inf\"", "\"NaN\"", "-1e999"}) {
    // The rsrp of -90 is plausible in itself, yet it has to go as well, because without a count of
    // bars there is no signal to describe.
    const SignalReading r = signal_from_answer(
        HttpReply{200, std::string(R"({"signal":{"5g":{"rsrp":-90,"bars":)") + bars + "}}}"});
    EXPECT_EQ(r, reading("none", "none")) << bars;
    EXPECT_EQ(r.figures_5g, SignalFigures{}) << bars;
  }
  const SignalReading many =
      signal_from_answer(HttpReply{200, R"({"signal":{"4g":{"bars":2147483647}}})"});
  EXPECT_EQ(many, reading("none", "2147483647 bars"));
  EXPECT_EQ(many.figures_4g.bars, 5);
  // A negative zero is a zero: no box measures "-0".
  EXPECT_EQ(signal_from_answer(
                HttpReply{200, R"({"signal":{"5g":{"bars":3,"sinr":-0,"rsrq":"-0.0"}}})"}),
            reading("3 bars, SINR 0, RSRQ 0", "none"));
  // A tower or an up time that is no finite number is left out.
  EXPECT_EQ(
      signal_from_answer(HttpReply{
          200, R"({"signal":{"5g":{"bars":1,"gNBID":1e999,"eNBID":7}},"time":{"upTime":1e999}})"}),
      reading("1 bars, tower 7", "none"));
}

TEST(Signal, FailuresOfTheBoxGiveTheFailureReading) {
  BoxSimulator box;
  ASSERT_EQ(box.start(), std::nullopt);
  // A refusing status, a body that isn't JSON, an answer cut short and a closed connection must
  // all end in the same reading. Each fault is added just before the read that should meet it.
  for (const Fault& fault : {Fault::answer(401), Fault::answer(200, "<html>"), Fault::cut(40), Fault::close_at_once()}) {
    box.add_fault(fault);
    EXPECT_EQ(read_signal(box.address()), kFailure) << static_cast<int>(fault.kind);
  }
}

}  // namespace
}  // namespace kestrin
