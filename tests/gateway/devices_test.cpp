/*
 * Checks how the box's answer about its clients becomes one flat list of devices.
 * devices_from_answer is tested on hand-written and recorded bodies for group order, duplicates,
 * signal range and error messages; read_devices is then run against simulated boxes, where the
 * sign-in and the retry after a refusal come into play. The order of the list matters throughout,
 * because whole vectors are compared and the group read first decides which entry of a repeated
 * MAC is kept.
 */
#include "gateway/devices.h"

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "support/samples.h"

namespace kestrin {
namespace {

constexpr const char* kNotUnderstood = "Your T-Mobile box answered in a way Kestrin doesn't understand.";

// A failed answer is reported with EXPECT, since gtest's ASSERT macros can't be used in a function
// that returns a value. The caller then goes on with an empty list, so check the size before
// indexing.
std::vector<BoxDevice> devices_of(const std::string& body) {
  const Result<std::vector<BoxDevice>> r = devices_from_answer(HttpReply{200, body});
  EXPECT_TRUE(r) << r.message();
  return r ? r.value() : std::vector<BoxDevice>{};
}

// The parameters are not in the order of BoxDevice's fields: signal and on_wifi move forward so
// that the rest can have defaults. Connected and on_wifi are both bool, so swapping them in the
// braces below would still compile.
BoxDevice device(std::string mac, std::optional<std::int32_t> signal, bool on_wifi, std::string name = "",
                 std::string ipv4 = "", bool connected = true) {
  return {std::move(mac), std::move(name), std::move(ipv4), signal, connected, on_wifi};
}

TEST(Devices, ReadsTheGroupsInOrder) {
  const std::string body = R"({"clients":{
    "ethernet":[{"mac":"AA:00:00:00:00:04","name":"nas","ipv4":"10.0.0.4","signal":-40,"connected":true},
                {"mac":"aa:00:00:00:00:03","name":"dup","connected":true}],
    "2.4ghz":[{"mac":"aa:00:00:00:00:01","name":"late","signal":-50,"connected":true},
              {"mac":"AA:00:00:00:00:03","name":"phone","signal":-60,"connected":false}],
    "6.0ghz":[{"mac":"aa:00:00:00:00:09","signal":-50,"connected":true},
              {"mac":"AA:00:00:00:00:02","name":"seen on 5 GHz first","signal":-30,"connected":true}],
    "wifi":[{"mac":" AA:00:00:00:00:01 ","name":"  laptop ","ipv4":" 10.0.0.1","signal":"-65","connected":true}],
    "5.0ghz":[{"mac":"aa:00:00:00:00:02","name":"   ","signal":-70.9,"connected":"true"}]}})";
  // The groups are read as wifi, 5.0ghz, 2.4ghz, 6.0ghz, ethernet, whatever their order in the
  // body. MACs are trimmed and put in lower case before they are compared, and the first entry
  // wins whole, without merging: ...:03 stays "phone" and not connected from 2.4ghz, although
  // ethernet lists it again as connected. For ...:02, the text "true" is not the JSON value true,
  // so it counts as not connected.
  const std::vector<BoxDevice> expected = {
      device("aa:00:00:00:00:01", -65, true, "laptop", "10.0.0.1"),
      device("aa:00:00:00:00:02", -70, true, "", "", false),
      device("aa:00:00:00:00:03", -60, true, "phone", "", false),
      // Wi-Fi 7 boxes list 6 GHz clients apart, read after 2.4 GHz.
      device("aa:00:00:00:00:09", -50, true),
      device("aa:00:00:00:00:04", -40, false, "nas", "10.0.0.4"),
  };
  EXPECT_EQ(devices_of(body), expected);
}

TEST(Devices, SignalWithinMinus149AndMinus1) {
  // Fractions are cut toward zero, and the limits apply to the result: -149.9 becomes -149 and
  // passes, while -0.5 becomes 0 and gives no signal. Numbers in quotes count too, but "nan" and
  // "-inf" must not. -1e300 doesn't fit an int32, and converting such a value in C++ is undefined,
  // so it has to be turned away before any cast.
  const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
      {"-70.9", -70}, {"\"-65\"", -65}, {"\" -65 \"", -65}, {"-149", -149}, {"-1", -1}, {"-1.5", -1},
      {"-0.5", std::nullopt}, {"0", std::nullopt}, {"12", std::nullopt}, {"-150", std::nullopt},
      {"-149.9", -149}, {"-1e300", std::nullopt}, {"\"nan\"", std::nullopt}, {"\"-inf\"", std::nullopt},
      {"\"weak\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
  };
  for (const auto& [signal, expected] : cases) {
    const std::vector<BoxDevice> devices =
        devices_of(R"({"clients":{"2.4ghz":[{"mac":"m","connected":true,"signal":)" + signal + "}]}}");
    // A signal that can't be used costs only the signal; the device itself stays in the list.
    ASSERT_EQ(devices.size(), 1u) << signal;
    EXPECT_EQ(devices[0].signal, expected) << signal;
  }
  // Without a "connected" key the device counts as not connected, unlike the default of device()
  // above.
  EXPECT_EQ(devices_of(R"({"clients":{"2.4ghz":[{"mac":"m"}]}})"), std::vector{device("m", std::nullopt, true, "", "", false)});
}

TEST(Devices, SkipsWhatIsNoDevice) {
  // "clients" of the wrong type gives an empty list, not an error; only a missing one is an error,
  // as the Messages test shows. A MAC must be a string with something in it, so 7 and "  " are
  // skipped, and "m" and "M" are one device.
  const std::pair<std::string, std::size_t> cases[] = {
      {R"({"clients":{}})", 0},
      {R"({"clients":[]})", 0},
      {R"({"clients":"none"})", 0},
      {R"({"clients":{"2.4ghz":{"mac":"m"},"5.0ghz":null,"ethernet":[1,"m",{"mac":""},{"mac":"  "},{"mac":7},{"name":"x"}]}})", 0},
      {R"({"clients":{"ethernet":[{"mac":"m"},{"mac":"M"},{"mac":"n"}]}})", 2},
  };
  for (const auto& [body, count] : cases) EXPECT_EQ(devices_of(body).size(), count) << body;
}

TEST(Devices, Messages) {
  const std::pair<Result<HttpReply>, std::string> cases[] = {
      {HttpReply{401, ""}, "Your T-Mobile box wouldn't give the list of devices (answer 401)."},
      {HttpReply{200, "{\"clients\":"}, kNotUnderstood},
      {HttpReply{200, "{}"}, "Your T-Mobile box didn't send a list of devices."},
      {HttpReply{200, "[]"}, "Your T-Mobile box didn't send a list of devices."},
      {Message{"Your T-Mobile box sent an answer Kestrin couldn't read."},
       "Your T-Mobile box sent an answer Kestrin couldn't read."},
  };
  for (const auto& [answer, message] : cases) {
    const Result<std::vector<BoxDevice>> r = devices_from_answer(answer);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.message(), message);
  }
}

TEST(Devices, SampleAnswersOfRealBoxes) {
  EXPECT_EQ(devices_of(test::read_sample("arcadyan-kvd21/clients.json")),
            std::vector{device("02:00:00:00:10:01", std::nullopt, false, "", "192.168.12.187")});
  // The G4SE sample writes every MAC as xx:xx:xx:xx:xx:xx: one device, from the first group read.
  EXPECT_EQ(devices_of(test::read_sample("sercomm-g4se/clients.json")),
            std::vector{device("xx:xx:xx:xx:xx:xx", -78, true, "", "192.168.12.xxx")});
}

TEST(Devices, FromEveryModelAfterASignIn) {
  const std::vector<SimClient> clients = {
      {"02:00:00:00:A0:01", "Laptop", "192.168.12.101", -52, SimBand::ghz_5},
      {"02:00:00:00:A0:02", "Phone", "192.168.12.102", -75, SimBand::ghz_2_4},
      {"02:00:00:00:A0:03", "", "192.168.12.103", -48, SimBand::ghz_6, false},
      {"02:00:00:00:A0:04", "TV", "192.168.12.104", std::nullopt, SimBand::wired},
  };
  for (const BoxModel model : kAllBoxModels) {
    BoxSimulator box(model);
    ASSERT_EQ(box.start(), std::nullopt);
    box.set_password("router-pw");
    box.set_clients(clients);
    const Result<std::vector<BoxDevice>> r = read_devices({box.address(), "router-pw"});
    ASSERT_TRUE(r) << model_folder(model) << ": " << r.message();
    // Groups by band (5 GHz before 2.4 GHz) or, on the G5AR, one "wifi" group in the box's
    // order and then the "6.0ghz" group.
    std::vector<BoxDevice> expected = {
        device("02:00:00:00:a0:01", -52, true, "Laptop", "192.168.12.101"),
        device("02:00:00:00:a0:03", -48, true, "", "192.168.12.103", false),
        device("02:00:00:00:a0:02", -75, true, "Phone", "192.168.12.102"),
        device("02:00:00:00:a0:04", std::nullopt, false, "TV", "192.168.12.104"),
    };
    // The G5AR's "wifi" group holds Laptop and Phone, and the unnamed 6 GHz client follows from
    // "6.0ghz", so the second and third entries change places.
    if (model == BoxModel::arcadyan_g5ar) std::swap(expected[1], expected[2]);
    EXPECT_EQ(r.value(), expected) << model_folder(model);

    const std::vector<RecordedRequest> requests = box.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/TMI/v1/gateway?get=all");
    EXPECT_EQ(requests[1].target, "/TMI/v1/auth/login");
    // "Bearer " is seven characters. The token is taken from the request itself, so the comparison
    // below pins every other byte but not the token's value.
    const std::string token = requests[2].header("Authorization").value_or("").substr(7);
    EXPECT_EQ(requests[2].raw,
              "GET /TMI/v1/network/telemetry?get=clients HTTP/1.1\r\nHost: " + box.address() +
                  "\r\nConnection: close\r\nAccept: application/json\r\nAuthorization: Bearer " +
                  token + "\r\n\r\n");
  }
}

TEST(Devices, MessagesFromTheBox) {
  BoxSimulator box(BoxModel::sercomm_g4se);
  ASSERT_EQ(box.start(), std::nullopt);
  box.set_password("router-pw");
  const auto outcome = [&](const std::string& password) {
    const Result<std::vector<BoxDevice>> r = read_devices({box.address(), password});
    return r ? "devices" : r.message();
  };
  EXPECT_EQ(outcome("wrong"), "Your T-Mobile box didn't accept the router password.");
  // Refused once more after a new sign-in.
  box.add_fault(Fault::answer(401), "/TMI/v1/network/telemetry?get=clients", 2);
  // Both faults are needed to see this message: the first 401 leads to a new sign-in and a second
  // try, and only the second 401 is reported.
  EXPECT_EQ(outcome("router-pw"), "Your T-Mobile box wouldn't give the list of devices (answer 401).");
  box.add_fault(Fault::answer(200, "{\"clients\""), "/TMI/v1/network/telemetry?get=clients");
  EXPECT_EQ(outcome("router-pw"), kNotUnderstood);
  // This fault is met only because each call signs in afresh; no token is carried over from the
  // calls before.
  box.add_fault(Fault::answer(500), "/TMI/v1/auth/login");
  EXPECT_EQ(outcome("router-pw"), "Your T-Mobile box wouldn't let Kestrin sign in (answer 500).");
  box.add_fault(Fault::status_word("OK"), "/TMI/v1/network/telemetry?get=clients");
  EXPECT_EQ(outcome("router-pw"), "Your T-Mobile box sent an answer Kestrin couldn't read.");
  // With every fault used up the same call succeeds, so none of the failures above leaves anything
  // behind.
  EXPECT_EQ(outcome("router-pw"), "devices");
}

// Every other array under "clients" but "ethernet" is a Wi-Fi group (future firmware may
// add one), read after the known groups; what is no array is no group.
TEST(Devices, AnUnknownGroupIsWifiAfterTheKnownOnes) {
  const std::string body = R"({"clients":{
    "7.0ghz":[{"mac":"aa:00:00:00:00:07","signal":-44,"connected":true}],
    "ethernet":[{"mac":"aa:00:00:00:00:04","connected":true}],
    "mlo":{"mac":"aa:00:00:00:00:08"},
    "2.4ghz":[{"mac":"aa:00:00:00:00:01","signal":-50,"connected":true}]}})";
  // "7.0ghz" stands first in the body but comes last here, even after ethernet. The entry under
  // "mlo" has a MAC but sits in an object, not an array, so it is left out.
  EXPECT_EQ(devices_of(body),
            (std::vector<BoxDevice>{device("aa:00:00:00:00:01", -50, true),
                                    device("aa:00:00:00:00:04", std::nullopt, false),
                                    device("aa:00:00:00:00:07", -44, true)}));
}

}  // namespace
}  // namespace kestrin
