/*
 * Checks how two answers of the box, one about the SIM card and one about the gateway's status,
 * become ordered lines of text. Ready-made replies go to box_info_from_answers, where the SIM
 * lines come first, the device lines follow, and either half can fail without the other. The last
 * test runs read_box_info against simulated boxes and compares the requests as well as the lines,
 * so a changed order or header fails it too.
 */
#include "gateway/box_info.h"

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "gateway/sign_in.h"
#include "support/samples.h"

namespace kestrin {
namespace {

constexpr const char* kNoSim = "The SIM card's details couldn't be read from your box.";

// Expected both from the recorded gateway answer and from the simulated KVD21, so the two must
// describe the same device.
const BoxInfo kDeviceLines = {"Model: Arcadyan KVD21", "Software version: 1.00.18", "Hardware version: R01",
                              "Serial number: 123456789B"};

// The gateway answer is a failure on purpose: it adds no lines, so the SIM part comes back alone,
// with the phone number at index 0 and the card's state at 1.
BoxInfo sim_lines(const std::string& sim_body) {
  BoxInfo lines = box_info_from_answers(HttpReply{200, sim_body}, Message{"gone"});
  return lines;
}

TEST(BoxInfo, FieldText) {
  const JsonValue object = parse_json(R"({"s":"  a b\u3000","n":310,"f":-2.5,"big":359999999999999,
      "e":"","t":true,"z":null,"o":{},"a":[1]})").value();
  const std::pair<std::string, std::string> cases[] = {
      {"s", "a b"}, {"n", "310"}, {"f", "-2.5"}, {"big", "359999999999999"}, {"e", ""},
      {"t", ""},    {"z", ""},    {"o", ""},     {"a", ""},                   {"missing", ""},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(field_text(&object, key), text) << key;
  EXPECT_EQ(field_text(nullptr, "s"), "");
  const JsonValue not_object("s");
  EXPECT_EQ(field_text(&not_object, "s"), "");
}

TEST(BoxInfo, PhoneNumberAndSimCard) {
  // The first item of each pair is raw JSON, so 5551234567 without quotes tests a number. "+1 555
  // 123 4567" has the digits 15551234567: eleven starting with 1, so the 1 goes and ten are
  // formatted. Eleven digits starting with 2 don't fit and stay as they are.
  const std::pair<std::string, std::string> phones[] = {
      {R"("15551234567")", "(555) 123-4567"},  {R"("+1 555 123 4567")", "(555) 123-4567"},
      {R"("5551234567")", "(555) 123-4567"},   {"5551234567", "(555) 123-4567"},
      {R"("+44 20 7946 0958")", "+44 20 7946 0958"}, {R"("25551234567")", "25551234567"},
      {R"(" 555-0100 ")", "555-0100"},         {R"("1986xxxxxxx")", "1986xxxxxxx"},
  };
  for (const auto& [msisdn, shown] : phones) {
    EXPECT_EQ(sim_lines(R"({"sim":{"msisdn":)" + msisdn + "}}").front(), "Phone number: " + shown) << msisdn;
  }
  // Only the JSON value true means active; the text "active" and the number 1 don't.
  const std::pair<std::string, std::string> states[] = {
      {"true", "active"}, {"false", "not active"}, {R"("active")", "not active"}, {"1", "not active"}};
  for (const auto& [status, shown] : states) {
    EXPECT_EQ(sim_lines(R"({"sim":{"status":)" + status + "}}")[1], "SIM card: " + shown) << status;
  }
  EXPECT_EQ(sim_lines(R"({"sim":{"imei":359999999999999,"iccId":" 8901 ","imsi":"3102"}})"),
            (BoxInfo{"Phone number: ", "SIM card: not active", "SIM card number (ICCID): 8901",
                     "IMEI: 359999999999999", "IMSI: 3102"}));
  // A body that does not read still gives the five lines, empty.
  const BoxInfo empty = {"Phone number: ", "SIM card: not active", "SIM card number (ICCID): ", "IMEI: ", "IMSI: "};
  EXPECT_EQ(sim_lines("not json"), empty);
  EXPECT_EQ(sim_lines(R"({"sim":"x"})"), empty);
}

TEST(BoxInfo, FailedRequests) {
  const Result<HttpReply> gateway = HttpReply{200, test::read_sample("arcadyan-kvd21/gateway-all.json")};
  BoxInfo sim_failed = {kNoSim};
  sim_failed.insert(sim_failed.end(), kDeviceLines.begin(), kDeviceLines.end());
  EXPECT_EQ(box_info_from_answers(HttpReply{401, "{}"}, gateway), sim_failed);
  EXPECT_EQ(box_info_from_answers(Message{"unreachable"}, gateway), sim_failed);
  EXPECT_EQ(box_info_from_answers(Message{"unreachable"}, Message{"unreachable"}), BoxInfo{kNoSim});
  // Each of these adds no device lines: a 500 even though its body is the good sample, a 200
  // without "device", and a 200 with broken JSON.
  for (const Result<HttpReply>& bad_gateway : {Result<HttpReply>(HttpReply{500, gateway->body}),
                                              Result<HttpReply>(HttpReply{200, "{\"signal\":{}}"}),
                                              Result<HttpReply>(HttpReply{200, "{"})}) {
    EXPECT_EQ(box_info_from_answers(HttpReply{404, ""}, bad_gateway), BoxInfo{kNoSim});
  }
  // Once "device" is there, all four lines appear, with missing values left empty. The second
  // space before X is the joining blank after an empty first part.
  EXPECT_EQ(box_info_from_answers(HttpReply{404, ""}, HttpReply{200, R"({"device":{"model":"X"}})"}),
            (BoxInfo{kNoSim, "Model:  X", "Software version: ", "Hardware version: ", "Serial number: "}));
}

TEST(BoxInfo, FromEveryModel) {
  const BoxInfo kvd21_sim = {"Phone number: (555) 555-0100", "SIM card: active",
                             "SIM card number (ICCID): 8901260000000000001", "IMEI: 123456789012345",
                             "IMSI: 310260000000001"};
  const BoxInfo g4se_sim = {"Phone number: 1986xxxxxxx", "SIM card: active",
                            "SIM card number (ICCID): 8901xxxxxxxxxxxxxxx", "IMEI: 3599xxxxxxxxxxx",
                            "IMSI: 3102xxxxxxxxxxx"};
  struct Case {
    BoxModel model;
    BoxInfo sim;
    BoxInfo device;
  };
  const Case cases[] = {
      {BoxModel::arcadyan_kvd21, kvd21_sim, kDeviceLines},
      {BoxModel::sercomm_g4se, g4se_sim,
       {"Model: Sercomm TMO-G4SE", "Software version: 1.03.20", "Hardware version: R02", "Serial number: XXXXXXXXX"}},
      {BoxModel::arcadyan_g4ar, kvd21_sim,
       {"Model: Arcadyan TMOG4AR", "Software version: 1.00.16", "Hardware version: R01", "Serial number: 123456789B"}},
      {BoxModel::arcadyan_g5ar, kvd21_sim,
       {"Model: Arcadyan TMO-G5AR", "Software version: 1.2412.11", "Hardware version: R01",
        "Serial number: 123456789B"}},
      {BoxModel::sagemcom_fast5688w, g4se_sim,
       {"Model: Sagemcom FAST5688W", "Software version: 1.101.78", "Hardware version: R02",
        "Serial number: XXXXXXXXX"}},
  };
  for (const Case& c : cases) {
    BoxSimulator box(c.model);
    ASSERT_EQ(box.start(), std::nullopt);
    box.set_password("pw");
    // A new TokenKeeper for each model means the read has to sign in, and holding it here lets the
    // test look up the token afterwards.
    const BoxAccess access{box.address(), "pw", std::make_shared<TokenKeeper>()};
    BoxInfo expected = c.sim;
    expected.insert(expected.end(), c.device.begin(), c.device.end());
    EXPECT_EQ(read_box_info(access), expected) << model_folder(c.model);

    const std::vector<RecordedRequest> requests = box.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/TMI/v1/gateway?get=all");
    EXPECT_EQ(requests[1].target, "/TMI/v1/auth/login");
    const std::string token = access.tokens->token_for(box.address()).value_or("none kept");
    const std::string host = "Host: " + box.address() + "\r\nConnection: close\r\nAccept: application/json\r\n";
    EXPECT_EQ(requests[2].raw, "GET /TMI/v1/network/telemetry?get=sim HTTP/1.1\r\n" + host +
                                   "Authorization: Bearer " + token + "\r\n\r\n");
    EXPECT_EQ(requests[3].raw, "GET /TMI/v1/gateway?get=all HTTP/1.1\r\n" + host + "\r\n");

    // The SIM card refused after a new sign-in too: one line says so, the gateway status
    // needs no token.
    box.add_fault(Fault::answer(401), "/TMI/v1/network/telemetry?get=sim", 2);
    // This read uses up both faults: one refuses the token kept from the first read, the other
    // refuses the new one. With a single fault the retry would get the SIM lines.
    expected = {kNoSim};
    expected.insert(expected.end(), c.device.begin(), c.device.end());
    EXPECT_EQ(read_box_info(access), expected) << model_folder(c.model);
  }
}

}  // namespace
}  // namespace kestrin
