/*
 * Tests the Wi-Fi code from single functions up to whole exchanges with a simulated box. The first
 * tests feed tables of JSON texts to the checks, summaries and in-place edits. The later ones pass
 * one document along: read_wifi_settings gives it, networks_of points into it, set_radios and
 * store_network change it, write_wifi_settings sends it whole, and restart_box may follow. These
 * calls share a token through the TokenKeeper in BoxAccess. wifi_members must be called before the
 * edits and drop_added_members_turned_off after them, since the second compares against what the
 * first recorded.
 */
#include "gateway/wifi.h"

#include <gtest/gtest.h>

#include <functional>

#include "box_simulator.h"
#include "gateway/sign_in.h"
#include "support/samples.h"

namespace kestrin {
namespace {

// Text that doesn't parse fails the test without ending it, and the caller goes on with a default
// JsonValue; the failure shows the text at fault.
JsonValue json(std::string_view text) {
  Result<JsonValue> value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(value).value() : JsonValue();
}

// An empty message means success, so "ok" lets one table column hold both results.
std::string outcome(const MaybeMessage& m) { return m.value_or("ok"); }

// Needed for characters of several bytes, which the std::string(count, char) constructor can't
// repeat.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Wifi, ValidateNetwork) {
  const std::string eleven_euros = repeat("\xE2\x82\xAC", 11);  // 11 characters, 33 bytes
  const auto bad_name = [](const std::string& name) {
    return "A Wi-Fi network name must be 1 to 32 characters long. \"" + name + "\" isn't.";
  };
  const auto bad_password = [](const std::string& name) {
    return "The password for \"" + name + "\" must be 8 to 63 characters long.";
  };
  struct Case {
    std::string name, password, outcome;
  };
  // The name's limit is counted in bytes of UTF-8: 11 signs of 3 bytes make 33, one past 32. A
  // name of blanks alone is refused like an empty one, yet a blank before 31 letters counts
  // towards the 32 and passes. The password may have 8 to 63 characters, so 7 and 64 are the
  // nearest refusals. With both fields empty the name is reported, as it is checked first.
  const Case cases[] = {
      {std::string(32, 'n'), "12345678", "ok"},
      {std::string(33, 'n'), "12345678", bad_name(std::string(33, 'n'))},
      {eleven_euros, "12345678", bad_name(eleven_euros)},
      {"", "12345678", bad_name("")},
      {"    ", "12345678", bad_name("    ")},
      {"\xE3\x80\x80", "12345678", bad_name("\xE3\x80\x80")},
      {" " + std::string(31, 'n'), "12345678", "ok"},
      {"Home", "1234567", bad_password("Home")},
      {"Home", std::string(63, 'p'), "ok"},
      {"Home", std::string(64, 'p'), bad_password("Home")},
      {"Home", "", bad_password("Home")},
      {"", "", bad_name("")},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(validate_network(c.name, c.password)), c.outcome) << c.name;
}

TEST(Wifi, NetworkSummaryAndRows) {
  // Names are trimmed, a number is shown as its text, and bands come in the order 2.4, 5, 6
  // wherever their members stand. Just a JSON true turns a flag on: the text "true" leaves a
  // network hidden or off a band. Missing members, or a value that is no object, give "No name",
  // "no bands" and "hidden".
  const std::pair<std::string, std::string> cases[] = {
      {R"({"ssidName":"Home","2.4ghzSsid":true,"5.0ghzSsid":true,"isBroadcastEnabled":true})",
       "Home, on 2.4 and 5 GHz, shown"},
      {R"({"ssidName":"Home","2.4ghzSsid":true,"5.0ghzSsid":true,"6.0ghzSsid":true,"isBroadcastEnabled":true})",
       "Home, on 2.4, 5 and 6 GHz, shown"},
      {R"({"ssidName":" Cafe ","6.0ghzSsid":true,"2.4ghzSsid":true})", "Cafe, on 2.4 and 6 GHz, hidden"},
      {R"({"ssidName":5,"5.0ghzSsid":true,"isBroadcastEnabled":"true"})", "5, on 5 GHz, hidden"},
      {R"({"ssidName":"  ","2.4ghzSsid":"true","guest":true})", "No name, on no bands, hidden, guest network"},
      {R"({"guest":false,"isBroadcastEnabled":true})", "No name, on no bands, shown"},
      {R"("just text")", "No name, on no bands, hidden"},
  };
  JsonValue::Array networks;
  std::vector<std::string> rows;
  for (const auto& [network, summary] : cases) {
    EXPECT_EQ(network_summary(json(network)), summary) << network;
    networks.push_back(json(network));
    // The number is taken before the row is added, so the rows count from 1.
    rows.push_back(std::to_string(rows.size() + 1) + ". " + summary);
  }
  EXPECT_EQ(network_rows(networks), rows);
  EXPECT_EQ(network_rows({}), std::vector<std::string>{});
}

TEST(Wifi, NetworksOf) {
  // A missing member, a member that is no array and a document that is itself an array all give
  // nullptr, so callers must check before using the list.
  EXPECT_EQ(networks_of(json("{}")), nullptr);
  EXPECT_EQ(networks_of(json(R"({"ssids":{}})")), nullptr);
  EXPECT_EQ(networks_of(json(R"([{"ssids":[]}])")), nullptr);
  // Kept in a variable because networks_of points into the document; a temporary would be gone by
  // the next statement.
  const JsonValue document = json(R"({"ssids":[1,2]})");
  ASSERT_NE(networks_of(document), nullptr);
  EXPECT_EQ(networks_of(document)->size(), 2u);
}

TEST(Wifi, CheckNetworks) {
  // Passes the checks for name, password and band, so in the cases built on it a message can come
  // from the network after it alone.
  const std::string good = R"({"ssidName":"Home","wpaKey":"12345678","5.0ghzSsid":true})";
  // Without an array of networks there is nothing to refuse. Within a network the order is name,
  // password, bands: "A" has a short password and no band, and the password is reported. A name or
  // password that isn't text counts as empty, so the 5 that network_summary would show is refused
  // here, and "yes" doesn't put a network on a band.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "ok"},
      {R"({"ssids":"none"})", "ok"},
      {R"({"ssids":[]})", "ok"},
      {R"({"ssids":[)" + good + "]}", "ok"},
      {R"({"ssids":[)" + good + R"(,{"ssidName":"Guest","wpaKey":"12345678","2.4ghzSsid":false,"5.0ghzSsid":"yes"}]})",
       "\"Guest\" has to be on at least one band, or nothing could use it."},
      {R"({"ssids":[{"ssidName":"Home","2.4ghzSsid":true}]})",
       "The password for \"Home\" must be 8 to 63 characters long."},
      {R"({"ssids":[{"ssidName":"Home","wpaKey":12345678,"2.4ghzSsid":true}]})",
       "The password for \"Home\" must be 8 to 63 characters long."},
      {R"({"ssids":[{"ssidName":5,"wpaKey":"12345678","2.4ghzSsid":true}]})",
       "A Wi-Fi network name must be 1 to 32 characters long. \"\" isn't."},
      // The first failing network is the one reported.
      {R"({"ssids":[{"ssidName":"A","wpaKey":"1"},{"ssidName":"","wpaKey":"1"}]})",
       "The password for \"A\" must be 8 to 63 characters long."},
      // The name is checked raw: blanks around it count towards its length.
      {R"({"ssids":[{"ssidName":" Home ","wpaKey":"12345678"}]})",
       "\" Home \" has to be on at least one band, or nothing could use it."},
  };
  for (const auto& [document, message] : cases) EXPECT_EQ(outcome(check_networks(json(document))), message) << document;
}

TEST(Wifi, SetRadiosEditsInPlace) {
  struct Case {
    const char* before;
    bool on[3];
    const char* after;
  };
  // An object already there keeps its other members and its place, and a radio whose value is no
  // object, such as "off", is left as it is. In the third case 2.4 GHz is absent and off, so it
  // isn't added, while 5 GHz is absent and on, so it goes after "ssids".
  const Case cases[] = {
      // A box without a 6 GHz radio does not get one back while it stays off.
      {R"({"2.4ghz":{"channel":"Auto","isRadioEnabled":false},"ssids":[],"5.0ghz":{"isRadioEnabled":true,"mode":"auto"}})",
       {true, false, false},
       R"({"2.4ghz":{"channel":"Auto","isRadioEnabled":true},"ssids":[],"5.0ghz":{"isRadioEnabled":false,"mode":"auto"}})"},
      // Turned on, a radio the box did not report is added at the end.
      {R"({"2.4ghz":"off","5.0ghz":{}})", {true, true, true},
       R"({"2.4ghz":"off","5.0ghz":{"isRadioEnabled":true},"6.0ghz":{"isRadioEnabled":true}})"},
      // One the box did report is written off, in its place.
      {R"({"6.0ghz":{"isRadioEnabled":true,"channel":"37"},"ssids":[]})", {false, true, false},
       R"({"6.0ghz":{"isRadioEnabled":false,"channel":"37"},"ssids":[],"5.0ghz":{"isRadioEnabled":true}})"},
      {"[1]", {true, true, true}, "[1]"},
  };
  for (const Case& c : cases) {
    JsonValue document = json(c.before);
    set_radios(document, c.on[0], c.on[1], c.on[2]);
    // Compared as text so that the order of the members counts too.
    EXPECT_EQ(to_json(document), to_json(json(c.after))) << c.before;
  }
}

TEST(Wifi, StoreNetworkWritesNameKeyAndBroadcastAndTheBandsItHasOrTurnsOn) {
  struct Case {
    const char* before;
    bool bands[3];
    const char* after;
  };
  // Members already there keep their place and new ones go to the end, name, key and broadcast
  // before the bands. A band that is off is written only if the network has that member: the first
  // case gets no 2.4 GHz member, the second gets false for 2.4 and 6 GHz. The blanks around the
  // name are stored as given, and a value that is no object stays unchanged.
  const Case cases[] = {
      {R"({"wpaKey":"old-password","encryptionMode":"AES","ssidName":"Old","guest":true})", {false, true, false},
       R"({"wpaKey":"new password","encryptionMode":"AES","ssidName":" New ","guest":true,
           "isBroadcastEnabled":false,"5.0ghzSsid":true})"},
      {R"({"2.4ghzSsid":true,"5.0ghzSsid":true,"6.0ghzSsid":true,"ssidName":"Old"})", {false, true, false},
       R"({"2.4ghzSsid":false,"5.0ghzSsid":true,"6.0ghzSsid":false,"ssidName":" New ",
           "wpaKey":"new password","isBroadcastEnabled":false})"},
      {R"({})", {true, true, true},
       R"({"ssidName":" New ","wpaKey":"new password","isBroadcastEnabled":false,
           "2.4ghzSsid":true,"5.0ghzSsid":true,"6.0ghzSsid":true})"},
      {"7", {true, true, true}, "7"},
  };
  for (const Case& c : cases) {
    JsonValue network = json(c.before);
    // The fourth argument hides the network, so true is stored as "isBroadcastEnabled" false.
    store_network(network, " New ", "new password", true, c.bands[0], c.bands[1], c.bands[2]);
    // The expected text goes through the same parser and writer, so its line breaks and indents
    // don't matter but its member order does.
    EXPECT_EQ(to_json(network), to_json(json(c.after))) << c.before;
  }
}

// A radio or band turned on and off again goes back as the box sent it: left out when the
// box never sent it, written off when it did.
TEST(Wifi, MembersAddedAndTurnedOffAgainAreDroppedBeforeSending) {
  struct Case {
    const char* what;
    const char* sent;
    std::function<void(JsonValue&)> edit;
    const char* to_send;
  };
  // The return type is spelled out to keep this a reference into the document; a deduced one would
  // be a copy, and edits to it would be lost. The list must not be empty.
  const auto first = [](JsonValue& d) -> WifiNetwork& { return networks_of(d)->front(); };
  const Case cases[] = {
      {"6 GHz radio and band on, then off, on a box without them",
       R"({"2.4ghz":{"isRadioEnabled":true},"ssids":[{"ssidName":"Home","2.4ghzSsid":true}]})",
       [&](JsonValue& d) {
         set_radios(d, true, false, true);
         store_network(first(d), "Home", "12345678", false, true, false, true);
         // Both 6 GHz members exist by now, so turning them off writes false in place. Those
         // leftovers have to be dropped before sending, because the box never sent the members.
         set_radios(d, true, false, false);
         store_network(first(d), "Home", "12345678", false, true, false, false);
       },
       R"({"2.4ghz":{"isRadioEnabled":true},"ssids":[{"ssidName":"Home","2.4ghzSsid":true,
           "wpaKey":"12345678","isBroadcastEnabled":true}]})"},
      {"the box's own members stay, off",
       R"({"6.0ghz":{"isRadioEnabled":true},"ssids":[{"6.0ghzSsid":true,"2.4ghzSsid":true}]})",
       [&](JsonValue& d) {
         // The box sent both 6 GHz members, so here their false must survive. The 2.4 GHz radio
         // was not sent but is on, so it is added and stays.
         set_radios(d, true, false, false);
         store_network(first(d), "Home", "12345678", false, true, false, false);
       },
       R"({"6.0ghz":{"isRadioEnabled":false},"ssids":[{"6.0ghzSsid":false,"2.4ghzSsid":true,
           "ssidName":"Home","wpaKey":"12345678","isBroadcastEnabled":true}],
           "2.4ghz":{"isRadioEnabled":true}})"},
      {"added and still on: sent",
       R"({"ssids":[{},{"5.0ghzSsid":true}]})",
       [&](JsonValue& d) {
         set_radios(d, false, true, false);
         // Only the second network is edited, so the empty first one must come back empty. Its 6
         // GHz band is new but on, hence kept, even though the 6 GHz radio is off: radios and
         // bands are set apart from each other.
         store_network((*networks_of(d))[1], "Two", "12345678", true, false, true, true);
       },
       R"({"ssids":[{},{"5.0ghzSsid":true,"ssidName":"Two","wpaKey":"12345678",
           "isBroadcastEnabled":false,"6.0ghzSsid":true}],"5.0ghz":{"isRadioEnabled":true}})"},
      {"other kinds are left alone", R"({"ssids":["x",7],"5.0ghz":"off"})", [](JsonValue&) {},
       R"({"ssids":["x",7],"5.0ghz":"off"})"},
      {"no object at all", "[1]", [](JsonValue&) {}, "[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JsonValue document = json(c.sent);
    // Has to be recorded before the edits; afterwards, added members would pass for the box's own
    // and be sent as false.
    const WifiMembers sent = wifi_members(document);
    c.edit(document);
    drop_added_members_turned_off(document, sent);
    EXPECT_EQ(to_json(document), to_json(json(c.to_send)));
  }
}

TEST(Wifi, AnswersOfTheBox) {
  const std::string three_hundred(300, 'x');
  // 200 and 204 are success whatever the body holds. Otherwise a refused save quotes the body,
  // trimmed and cut to 200 characters, or gives just the number when nothing is left after
  // trimming; a refused restart never quotes it, as "{}" shows. A Message, meaning no usable
  // answer came, is passed on unchanged. In the case with two-byte letters, 150 + 50 characters
  // are kept, which is 250 bytes.
  const std::pair<MaybeMessage, std::string> cases[] = {
      {wifi_write_from_answer(HttpReply{200, "whatever"}), "ok"},
      {wifi_write_from_answer(HttpReply{204, ""}), "ok"},
      {wifi_write_from_answer(HttpReply{400, "denied"}), "Your box didn't take the Wi-Fi changes (answer 400: denied)."},
      {wifi_write_from_answer(HttpReply{400, " \n denied\t"}), "Your box didn't take the Wi-Fi changes (answer 400: denied)."},
      {wifi_write_from_answer(HttpReply{500, ""}), "Your box didn't take the Wi-Fi changes (answer 500)."},
      {wifi_write_from_answer(HttpReply{500, " \r\n"}), "Your box didn't take the Wi-Fi changes (answer 500)."},
      {wifi_write_from_answer(HttpReply{500, three_hundred}),
       "Your box didn't take the Wi-Fi changes (answer 500: " + std::string(200, 'x') + ")."},
      // 200 characters, not bytes: "é" is two bytes.
      {wifi_write_from_answer(HttpReply{500, std::string(150, 'x') + repeat("\xC3\xA9", 100)}),
       "Your box didn't take the Wi-Fi changes (answer 500: " + std::string(150, 'x') + repeat("\xC3\xA9", 50) + ")."},
      {wifi_write_from_answer(Message{"Your T-Mobile box sent an answer Kestrin couldn't read."}),
       "Your T-Mobile box sent an answer Kestrin couldn't read."},
      {restart_from_answer(HttpReply{200, ""}), "ok"},
      {restart_from_answer(HttpReply{204, ""}), "ok"},
      {restart_from_answer(HttpReply{401, "{}"}), "Your box didn't restart (answer 401)."},
      {restart_from_answer(Message{"unreachable"}), "unreachable"},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(outcome(message), expected);

  // Turns both results into text: the document written out again, or the message.
  const auto read_outcome = [](const Result<HttpReply>& answer) {
    const Result<WifiSettings> r = wifi_settings_from_answer(answer);
    return r ? to_json(r.value()) : r.message();
  };
  // 408 has a message of its own, unlike other refusals, which name the number of the answer.
  EXPECT_EQ(read_outcome(HttpReply{408, test::read_sample("sercomm-g4se/ap-config-408-busy.json")}),
            kBoxBusy);
  EXPECT_EQ(read_outcome(HttpReply{200, "{\"ssids\":["}), "Your box's Wi-Fi settings couldn't be read.");
  // Reading accepts valid JSON of any shape; that an array holds no networks shows later, when
  // networks_of gives nullptr. The line break comes from the writer, not from the answer.
  EXPECT_EQ(read_outcome(HttpReply{200, " [1, \"a\"] "}), "[1,\r\n\"a\"]");
  EXPECT_EQ(read_outcome(Message{"unreachable"}), "unreachable");
}

// Every model: read the document, switch a radio, edit the first network, send it back
// and restart, all through the box's API.
TEST(Wifi, EditAndSaveOnEveryModel) {
  // An empty file name skips just the comparison with a sample; the model still goes through the
  // edit, the save and the restart.
  const std::pair<BoxModel, std::string> samples[] = {
      {BoxModel::arcadyan_kvd21, "arcadyan-kvd21/ap-config.json"},
      {BoxModel::sercomm_g4se, "sercomm-g4se/ap-config.json"},
      {BoxModel::arcadyan_g4ar, ""},
      {BoxModel::arcadyan_g5ar, ""},
      {BoxModel::sagemcom_fast5688w, "sercomm-g4se/ap-config.json"},
  };
  for (const auto& [model, sample] : samples) {
    SCOPED_TRACE(model_folder(model));
    BoxSimulator box(model);
    ASSERT_EQ(box.start(), std::nullopt);
    box.set_password("pw");
    // The keeper is shared through this access, so the sign-in made by the first read serves the
    // calls after it.
    const BoxAccess access{box.address(), "pw", std::make_shared<TokenKeeper>()};
    Result<WifiSettings> document = read_wifi_settings(access);
    ASSERT_TRUE(document) << document.message();
    if (!sample.empty()) {
      EXPECT_EQ(document.value(), json(test::read_sample(sample)));
    }
    ASSERT_NE(networks_of(*document), nullptr);
    EXPECT_EQ(network_rows(*networks_of(*document)).size(), networks_of(*document)->size());

    // Taken before the edits. Turning 6 GHz on would add the member to a box that never reported
    // one, so it is turned on only where it was there; the summary expected below depends on it
    // too.
    const bool had_6ghz = document->get("6.0ghz") != nullptr;
    set_radios(*document, true, true, had_6ghz);
    // The letters beyond ASCII make the body longer in bytes than in characters, so a
    // Content-Length counted in characters would fail the comparison below.
    store_network(networks_of(*document)->front(), "Kestrin \xC3\xA9t\xC3\xA9", "a new password", false, true, true, had_6ghz);
    EXPECT_EQ(check_networks(*document), std::nullopt);
    // Forgets the first read and its sign-in, so that the save must be the one request recorded
    // next.
    box.clear_requests();
    const std::string token = access.tokens->token_for(box.address()).value_or("none kept");
    const Result<WifiSave> saved = write_wifi_settings(access, *document);
    EXPECT_TRUE(saved && *saved == WifiSave::saved) << saved.message();

    // Sent whole and in the document's order, unknown members included; the box keeps it.
    const std::vector<RecordedRequest> requests = box.requests();
    // More than one would mean that the save signed in again or read something first. Stops the
    // test here because requests[0] is used next.
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = to_json(*document);
    EXPECT_EQ(requests[0].raw,
              "POST /TMI/v1/network/configuration/v2?set=ap HTTP/1.1\r\nHost: " + box.address() +
                  "\r\nConnection: close\r\nAccept: application/json\r\nAuthorization: Bearer " +
                  token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
    // The simulated box must hold the same document that was sent, not just have answered with
    // success.
    EXPECT_EQ(box.wifi_document(), document.value());
    const Result<WifiSettings> again = read_wifi_settings(access);
    ASSERT_TRUE(again);
    EXPECT_EQ(network_summary(networks_of(*again)->front()),
              had_6ghz ? "Kestrin \xC3\xA9t\xC3\xA9, on 2.4, 5 and 6 GHz, shown"
                       : "Kestrin \xC3\xA9t\xC3\xA9, on 2.4 and 5 GHz, shown");

    EXPECT_EQ(restart_box(access), std::nullopt);
    EXPECT_EQ(box.restarts(), 1);
    EXPECT_EQ(box.requests().back().raw,
              "POST /TMI/v1/gateway/reset?set=reboot HTTP/1.1\r\nHost: " + box.address() +
                  "\r\nConnection: close\r\nAccept: application/json\r\n"
                  "Authorization: Bearer " +
                  token + "\r\nContent-Length: 0\r\n\r\n");
    // Every request used the one sign-in; the restarted box has forgotten that token, and
    // so has Kestrin.
    int sign_ins = 0;
    // Adds 1 for each sign-in. The one made by the first read was cleared from the record, so 0
    // means that the save, the second read and the restart all used the kept token.
    for (const RecordedRequest& r : box.requests()) sign_ins += r.target == "/TMI/v1/auth/login";
    EXPECT_EQ(sign_ins, 0);
    EXPECT_EQ(access.tokens->token_for(box.address()), std::nullopt);
  }
}

TEST(Wifi, RefusalsOfTheBox) {
  BoxSimulator box(BoxModel::arcadyan_g5ar);
  ASSERT_EQ(box.start(), std::nullopt);
  box.set_password("pw");
  const BoxAccess access{box.address(), "pw", std::make_shared<TokenKeeper>()};
  JsonValue document = read_wifi_settings(access).value();
  // A copy made before the edit, to show later that the refused save changed nothing in the box.
  const JsonValue before = document;
  // Without its 6 GHz radio the document is incomplete for this model, which makes the box answer
  // 400.
  std::erase_if(document.object(), [](const JsonValue::Member& m) { return m.key == "6.0ghz"; });
  const Result<WifiSave> refused = write_wifi_settings(access, document);
  // The box's own explanation reaches the user, with the line breaks inside it kept; trimming
  // affects only its ends.
  EXPECT_EQ(
      refused.message(),
      "Your box didn't take the Wi-Fi changes (answer 400: {\n  \"result\": {\n    \"error\": "
      "\"Bad_Request\",\n"
      "    \"message\": \"Missing 6.0ghz configuration\",\n    \"statusCode\": 400\n  }\n}).");
  EXPECT_EQ(box.wifi_document(), before);

  box.add_fault(Fault::answer(401), "/TMI/v1/network/configuration/v2?get=ap", 2);
  EXPECT_EQ(read_wifi_settings(access).message(),
            "Your box wouldn't give its Wi-Fi settings (answer 401).");
  // An answer of 204 is accepted for a restart just as 200 is.
  box.set_restart_status(204);
  EXPECT_EQ(restart_box(access), std::nullopt);
}

// A box applying new Wi-Fi settings: the save's own connection dropped after the request
// went out whole is "maybe saved", and "get=ap" answers 408 for a while after a save or a
// restart.
TEST(Wifi, ABoxBusyAfterASave) {
  BoxSimulator box(BoxModel::sercomm_g4se);
  ASSERT_EQ(box.start(), std::nullopt);
  box.set_password("pw");
  // The busy time runs on the simulator's clock, so moving that by 61 s gets past these 60 s
  // without waiting.
  box.set_busy_after_change(std::chrono::seconds(60));
  const BoxAccess access{box.address(), "pw", std::make_shared<TokenKeeper>()};
  JsonValue document = read_wifi_settings(access).value();
  set_radios(document, true, false, false);

  const std::string kSet = "/TMI/v1/network/configuration/v2?set=ap";
  // Sends the current document at each call and names the three results: a message for a definite
  // failure, "saved", or "maybe saved" when the box may have taken it.
  const auto save_outcome = [&] {
    const Result<WifiSave> saved = write_wifi_settings(access, document);
    return !saved ? saved.message() : *saved == WifiSave::saved ? "saved" : "maybe saved";
  };
  // The box applies the settings but closes without an answer, so the sender can't tell whether
  // they were taken.
  box.add_fault(Fault::apply_then_close(), kSet);
  EXPECT_EQ(save_outcome(), "maybe saved");
  EXPECT_EQ(box.wifi_document(), document);  // the box took it
  // The save took effect, so the busy time has begun even though its answer was lost.
  EXPECT_EQ(read_wifi_settings(access).message(), kBoxBusy);
  box.advance_clock(std::chrono::seconds(61));
  EXPECT_EQ(read_wifi_settings(access).value(), document);

  // An answer cut before the end of its head is as good as none; any answer with a head, or
  // a request that never went out, is no "maybe".
  box.add_fault(Fault::cut(20), kSet);
  EXPECT_EQ(save_outcome(), "maybe saved");
  box.add_fault(Fault::answer(500), kSet);
  EXPECT_TRUE(save_outcome().starts_with("Your box didn't take the Wi-Fi changes (answer 500"));
  box.stop();
  EXPECT_TRUE(
      save_outcome().starts_with("Your T-Mobile box at " + box.address() + " couldn't be reached"));

  // Started again at its former address, because access still points there.
  ASSERT_EQ(box.start(box.address()), std::nullopt);
  EXPECT_EQ(restart_box(access), std::nullopt);
  // A restart starts the busy time just as a save does, so a read right after it is told to wait.
  EXPECT_EQ(read_wifi_settings(access).message(), kBoxBusy);
}

}  // namespace
}  // namespace kestrin
