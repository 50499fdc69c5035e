// The box's answers as the gateway client judges them. The input is a whole answer, head
// and body, read as a received one; the same answer then goes to every operation a check
// and the box settings dialog make:
// - the signal reading has the one failure line, or a 5G line and a 4G line;
// - the device list has non-empty, trimmed, lower-case, unique MACs and signals within
//   -149..-1 dBm, or the message its status and body call for;
// - a token is never empty and trimmed; the box information has its lines in order;
// - the Wi-Fi document survives the edits: set_radios and store_network change only the
//   members they own, every other member keeps its place and value, and the document
//   written for the box reads back whole; check_networks finds the first network at fault.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "fuzz_support.h"
#include "gateway/box_info.h"
#include "gateway/devices.h"
#include "gateway/http.h"
#include "gateway/sign_in.h"
#include "gateway/signal.h"
#include "gateway/wifi.h"
#include "json/json.h"

namespace {

using namespace kestrin;
using fuzz::require;

// Expected in two places: for a device answer with status 200 whose body is no JSON, and as the
// last resort of the sign-in check, when no narrower message applies.
constexpr std::string_view kNotUnderstood =
    "Your T-Mobile box answered in a way Kestrin doesn't understand.";

// Says whether a signal can be read at all. The && order matters: the status and body exist only
// when the exchange itself succeeded.
bool is_json_200(const Result<HttpReply>& answer) {
  return answer && answer->status == 200 && parse_json(answer->body).ok();
}

// Dereferences the answer without asking, so callers must have ruled out a failed exchange first.
std::string status_of(const Result<HttpReply>& answer) {
  return decimal(std::uint64_t{answer->status});
}

void check_text(std::string_view text) {
  require(is_valid_utf8(text), "a text is not valid UTF-8", text);
}

// Compares whole readings on failure, so both flags must be absent there, not false: false means
// the box was read and has no such signal, absent means nothing is known.
void check_signal(const Result<HttpReply>& answer) {
  const SignalReading reading = signal_from_answer(answer);
  for (const std::string& line : reading.lines) check_text(line);
  if (!is_json_200(answer)) {
    require(reading == SignalReading{{"T-Mobile signal: couldn't be read from your box."},
                                     std::nullopt,
                                     std::nullopt},
            "not the failure reading");
    return;
  }
  // The flags are tested here for having a value, not for being true. This has to come before the
  // pairs below, which dereference both.
  require(reading.lines.size() == 2 && reading.has_5g && reading.has_4g,
          "a reading without two lines");
  const std::pair<std::string, bool> lines[] = {{"T-Mobile 5G signal: ", *reading.has_5g},
                                                {"T-Mobile 4G signal: ", *reading.has_4g}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& [prefix, present] = lines[i];
    require(reading.lines[i].starts_with(prefix), "a line in the wrong place", reading.lines[i]);
    // The text and the flag must agree: with the flag false the line is exactly "T-Mobile 5G
    // signal: none", with the flag true it is anything else after the prefix.
    require((reading.lines[i] == prefix + "none") != present, "a line that says otherwise",
            reading.lines[i]);
  }
}

// Works out the expected message on its own, in order of precedence: failed exchange, status,
// unreadable body, missing "clients". An answer with status 500 and a broken body must therefore
// report the status, not the body.
void check_devices(const Result<HttpReply>& answer) {
  const Result<std::vector<BoxDevice>> devices = devices_from_answer(answer);
  std::string expected_message;
  if (!answer) {
    expected_message = answer.message();
  } else if (answer->status != 200) {
    expected_message = fill("Your T-Mobile box wouldn't give the list of devices (answer {}).",
                            {status_of(answer)});
  } else if (const Result<JsonValue> document = parse_json(answer->body); !document) {
    expected_message = kNotUnderstood;
  } else if (!document->get("clients")) {
    // The document declared in the condition above is still in scope here, so one parse serves
    // both branches.
    expected_message = "Your T-Mobile box didn't send a list of devices.";
  }
  // An empty expected message stands for "a list must come back", so each failure branch above has
  // to set a text.
  if (!expected_message.empty()) {
    require(!devices && devices.message() == expected_message, "not the device list's message",
            devices.message());
    return;
  }
  require(devices.ok(), "no device list from a list", devices.message());
  std::set<std::string> macs;
  for (const BoxDevice& device : *devices) {
    for (const std::string* text : {&device.mac, &device.name, &device.ipv4}) {
      check_text(*text);
      require(trim(*text) == *text, "a text not trimmed", *text);
    }
    // Only the MAC must be there; a name or IPv4 text may be empty as long as it is trimmed and
    // valid.
    require(!device.mac.empty(), "an empty MAC");
    require(to_lower(device.mac) == device.mac, "a MAC not in lower case", device.mac);
    // insert reports false for a MAC already met. As each MAC has just been shown to be lower
    // case, two that differ only in letter case cannot slip past as different devices.
    require(macs.insert(device.mac).second, "a MAC twice", device.mac);
    require(!device.signal || (*device.signal >= -149 && *device.signal <= -1),
            "a signal out of range", decimal(std::int64_t{*device.signal}));
  }
}

// A token is judged by its own rules and ends the check. Without one, the message must be the one
// the answer calls for, worked out below from the status and body.
void check_token(const Result<HttpReply>& answer) {
  const Result<std::string> token = token_from_answer(answer);
  if (token) {
    require(answer && answer->status == 200, "a token from a refusal");
    require(!token->empty() && trim(*token) == *token, "a blank or untrimmed token", *token);
    check_text(*token);
    return;
  }
  // The lock-out: a successful status, a "result" object and no token.
  const auto locked = [&] {
    // Any 2xx status counts, not just 200. The lambda dereferences the answer, so it may be called
    // only after the failed exchange has been handled, as the chain below does.
    if (answer->status < 200 || answer->status > 299) return false;
    const Result<JsonValue> document = parse_json(answer->body);
    if (!document) return false;
    const JsonValue* result = document->get("result");
    const JsonValue* auth = document->get("auth");
    const JsonValue* text = auth ? auth->get("token") : nullptr;
    return result && result->is_object() && !(text && text->as_text());
  };
  std::string expected;
  if (!answer) {
    expected = answer.message();
  } else if (answer->status == 401 || answer->status == 403) {
    expected = kPasswordRefused;
  } else if (locked()) {
    // Must be asked before the test for 200: an answer 201 with {"result":{}} is a lock-out, while
    // a 201 without a "result" object falls to the next branch and is reported by its number.
    expected = kSignInLocked;
  } else if (answer->status != 200) {
    expected =
        fill("Your T-Mobile box wouldn't let Kestrin sign in (answer {}).", {status_of(answer)});
  } else {
    expected = kNotUnderstood;
  }
  require(token.message() == expected, "not the sign-in's message", token.message());
}

// Builds the list of labels the two answers call for, then matches it line by line. The SIM part
// depends on the status alone, so a 200 with an unreadable body still owes five lines; the gateway
// part also needs a JSON body with "device" and otherwise adds no line.
void check_box_info(const Result<HttpReply>& sim, const Result<HttpReply>& gateway) {
  const BoxInfo lines = box_info_from_answers(sim, gateway);
  std::vector<std::string_view> labels;
  const bool sim_read = sim && sim->status == 200;
  if (sim_read) {
    labels = {"Phone number: ", "SIM card: ", "SIM card number (ICCID): ", "IMEI: ", "IMSI: "};
  } else {
    labels = {"The SIM card's details couldn't be read from your box."};
  }
  // An empty Message makes a failed Result, so a refused or failed exchange and an unreadable body
  // all take the same path: no device lines.
  const Result<JsonValue> device =
      gateway && gateway->status == 200 ? parse_json(gateway->body) : Message{};
  if (device && device->get("device")) {
    labels.insert(labels.end(),
                  {"Model: ", "Software version: ", "Hardware version: ", "Serial number: "});
  }
  // The sizes must match before the loop, which indexes labels by the position in lines.
  require(lines.size() == labels.size(), "box information with the wrong number of lines");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    check_text(lines[i]);
    require(lines[i].starts_with(labels[i]), "a box information line in the wrong place", lines[i]);
  }
  if (sim_read)
    require(lines[1] == "SIM card: active" || lines[1] == "SIM card: not active", "a SIM line",
            lines[1]);
}

void check_write_and_restart(const Result<HttpReply>& answer) {
  // In both results a message means refusal and no value means success.
  const MaybeMessage written = wifi_write_from_answer(answer);
  const MaybeMessage restarted = restart_from_answer(answer);
  if (answer && (answer->status == 200 || answer->status == 204)) {
    require(!written && !restarted, "a success taken for a refusal");
    return;
  }
  require(written && restarted, "a refusal taken for a success");
  if (!answer) {
    require(*written == answer.message() && *restarted == answer.message(),
            "an exchange's message changed");
    return;
  }
  require(*restarted == fill("Your box didn't restart (answer {}).", {status_of(answer)}),
          "restart", *restarted);
  // Left open after the number because a detail may follow. For status 400 the message is either
  // "(answer 400)." or "(answer 400: some detail).", and the rest after this start is checked
  // below.
  const std::string start =
      fill("Your box didn't take the Wi-Fi changes (answer {}", {status_of(answer)});
  require(written->starts_with(start) && written->ends_with(")."),
          "not the refused changes' message", *written);
  check_text(*written);
  const std::string_view detail = std::string_view(*written).substr(start.size());
  // The rest must begin right after the status. This also catches a wrong number: if 40 were
  // expected and 400 written, the start would still match, but the rest would be "0)." and fail.
  require(detail == ")." || detail.starts_with(": "), "the detail of a refusal", *written);
}

// Every member of `before` keeps its place, key and value in `after`, except that the first
// member with each of the `owned` keys may hold a new value; members added at the end carry
// owned keys not met before.
bool keeps_other_members(const JsonValue::Object& before, const JsonValue::Object& after,
                         std::initializer_list<std::string_view> owned) {
  const auto is_owned = [&](std::string_view key) {
    for (std::string_view k : owned) {
      if (k == key) return true;
    }
    return false;
  };
  // No member may vanish; this also keeps after[i] in range in the loop below.
  if (after.size() < before.size()) return false;
  std::set<std::string> met;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (after[i].key != before[i].key) return false;
    // A key enters the set only if it is owned, and emplace succeeds only the first time. With
    // "wpaKey" twice in the object, the first may change and the second must keep its value.
    const bool may_change = is_owned(before[i].key) && met.emplace(before[i].key).second;
    if (!may_change && !(after[i].value == before[i].value)) return false;
  }
  for (std::size_t i = before.size(); i < after.size(); ++i) {
    // An owned key that was already there may not be added again, so an edit cannot leave a
    // duplicate behind.
    if (!is_owned(after[i].key) || !met.emplace(after[i].key).second) return false;
  }
  return true;
}

bool holds(const JsonValue& object, std::string_view key, const JsonValue& value) {
  const JsonValue* member = object.get(key);
  return member && *member == value;
}

// A radio or band switched to `on`; one the box did not send stays away while off.
bool switched(const JsonValue& before, const JsonValue& after, std::string_view key, bool on) {
  if (!on && !before.get(key)) return after.get(key) == nullptr;
  return holds(after, key, on);
}

// Edits the document in place, so the network checks that follow work on one whose radios are
// already switched. The array reference fixes the count at three, in the order of kRadios.
void check_radios(const WifiSettings& original, WifiSettings& edited, const bool (&on)[3]) {
  static constexpr std::string_view kRadios[] = {"2.4ghz", "5.0ghz", "6.0ghz"};
  set_radios(edited, on[0], on[1], on[2]);
  if (!original.is_object()) {
    require(edited == original, "set_radios changed a document that is no object");
    return;
  }
  require(
      keeps_other_members(original.object(), edited.object(), {kRadios[0], kRadios[1], kRadios[2]}),
      "set_radios lost or moved a member", to_json(edited));
  for (std::size_t i = 0; i < 3; ++i) {
    const JsonValue* before = original.get(kRadios[i]);
    const JsonValue* after = edited.get(kRadios[i]);
    // Three outcomes per radio: one not sent and off stays away, one sent as something other than
    // an object stays untouched even when switched on, and the rest end as objects holding the
    // wanted state.
    if (!before && !on[i]) {
      require(after == nullptr, "set_radios added a radio that is off", kRadios[i]);
      continue;
    }
    require(after != nullptr, "a radio missing after set_radios", kRadios[i]);
    if (before && !before->is_object()) {
      require(*after == *before, "set_radios changed a radio that is no object", kRadios[i]);
      continue;
    }
    require(after->is_object() && holds(*after, "isRadioEnabled", on[i]), "a radio not switched",
            kRadios[i]);
    // A radio that set_radios has just created has no earlier members to compare with.
    if (before) {
      require(keeps_other_members(before->object(), after->object(), {"isRadioEnabled"}),
              "set_radios lost a member of a radio", to_json(*after));
    }
  }
}

// Stores the same edit in every network and gives what check_networks must say then.
MaybeMessage check_networks_edit(JsonValue::Array& networks, std::uint32_t choice) {
  // Bit 8 gives a name one character over the limit of 32. The other name fits, and its two-byte
  // letter and quotation marks put UTF-8 and JSON escaping to the test when the document is
  // written and read back.
  const std::string name = choice & 8 ? std::string(33, 'n') : "Home \xC3\xBC \"5G\"";
  const std::string password = "kestrin-pass";
  const bool hidden = choice & 16;
  const bool bands[] = {(choice & 32) != 0, (choice & 64) != 0, (choice & 128) != 0};
  MaybeMessage first_fault;
  // Keeps the first fault only, so the order of the calls is the order check_networks must follow:
  // network by network, and the name before the bands. With bit 8 set and no band on, the name's
  // message wins.
  const auto fault_once = [&](std::string message) {
    if (!first_fault) first_fault = std::move(message);
  };
  for (WifiNetwork& network : networks) {
    // A copy, because store_network changes the network in place.
    const WifiNetwork before = network;
    store_network(network, name, password, hidden, bands[0], bands[1], bands[2]);
    if (!before.is_object()) {
      require(network == before, "store_network changed a network that is no object");
      // Such a network cannot take the new name, so check_networks must still treat its name as
      // empty.
      fault_once("A Wi-Fi network name must be 1 to 32 characters long. \"\" isn't.");
      continue;
    }
    require(keeps_other_members(before.object(), network.object(),
                                {"ssidName", "wpaKey", "isBroadcastEnabled", "2.4ghzSsid",
                                 "5.0ghzSsid", "6.0ghzSsid"}),
            "store_network lost or moved a member", to_json(network));
    // The box stores the opposite of hidden: bit 16 set means "isBroadcastEnabled" is false.
    require(holds(network, "ssidName", name) && holds(network, "wpaKey", password) &&
                holds(network, "isBroadcastEnabled", !hidden) &&
                switched(before, network, "2.4ghzSsid", bands[0]) &&
                switched(before, network, "5.0ghzSsid", bands[1]) &&
                switched(before, network, "6.0ghzSsid", bands[2]),
            "store_network did not store the edit", to_json(network));
    if (choice & 8)
      fault_once(
          fill("A Wi-Fi network name must be 1 to 32 characters long. \"{}\" isn't.", {name}));
    if (!bands[0] && !bands[1] && !bands[2]) {
      fault_once(fill("\"{}\" has to be on at least one band, or nothing could use it.", {name}));
    }
  }
  return first_fault;
}

// Goes from the reading to the edits: a failed exchange, another status or an unreadable body ends
// the check with its message; otherwise the settings are listed, checked, edited, checked again
// and written.
void check_wifi(const Result<HttpReply>& answer, std::uint32_t choice) {
  const Result<WifiSettings> settings = wifi_settings_from_answer(answer);
  if (!answer) {
    require(!settings && settings.message() == answer.message(), "an exchange's message changed");
    return;
  }
  if (answer->status != 200) {
    const std::string expected =
        answer->status == 408
            ? std::string(kBoxBusy)
            : fill("Your box wouldn't give its Wi-Fi settings (answer {}).", {status_of(answer)});
    require(!settings && settings.message() == expected,
            "not the Wi-Fi settings' message", settings.message());
    return;
  }
  if (!parse_json(answer->body)) {
    require(!settings && settings.message() == "Your box's Wi-Fi settings couldn't be read.",
            "not unreadable");
    return;
  }
  // Any JSON body must be accepted, even one that is no object, such as []; the edit checks below
  // allow for that.
  require(settings.ok(), "no Wi-Fi settings from a document", settings.message());
  const WifiSettings& original = *settings;

  if (const JsonValue::Array* networks = networks_of(original)) {
    const std::vector<std::string> rows = network_rows(*networks);
    require(rows.size() == networks->size(), "not one row per network");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      check_text(rows[i]);
      require(rows[i].starts_with(decimal(std::uint64_t{i + 1}) + ". "), "a row not numbered",
              rows[i]);
    }
  }
  // The document as received may have any fault or none, so only the wording is checked here.
  // After the edit the contents are known and the exact message is compared.
  if (const MaybeMessage fault = check_networks(original)) {
    check_text(*fault);
    require(fault->starts_with("A Wi-Fi network name must be 1 to 32 characters long. \"") ||
                fault->starts_with("The password for \"") ||
                fault->ends_with("\" has to be on at least one band, or nothing could use it."),
            "not a message of the network checks", *fault);
  }

  WifiSettings edited = original;
  // The low eight bits of choice drive the edits: 1, 2 and 4 the radios, 8 the name, 16 hidden,
  // 32, 64 and 128 the bands. A low byte of 0xC5 turns on the 2.4 and 6.0 radios and the 5.0 and
  // 6.0 bands.
  const bool on[] = {(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0};
  check_radios(original, edited, on);
  // The pointer leads into edited itself, so storing in the networks changes the document that is
  // written below.
  if (JsonValue::Array* networks = networks_of(edited)) {
    const MaybeMessage expected = check_networks_edit(*networks, choice);
    require(check_networks(edited) == expected, "check_networks after an edit",
            check_networks(edited).value_or(""));
  }

  // What the box gets back is the whole document.
  const std::string written = to_json(edited);
  const Result<JsonValue> back = parse_json(written);
  // Compared with as_written because a number too large for a double is sent as null; comparing
  // with edited itself would fail on it.
  require(back && *back == fuzz::as_written(edited), "the document sent does not read back whole",
          written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A failed read does not end the run: each check also has rules for an answer that never came.
  const Result<HttpReply> answer = read_answer(bytes);
  check_signal(answer);
  check_devices(answer);
  check_token(answer);
  check_write_and_restart(answer);

  const Result<HttpReply> unreachable =
      Message{"Your T-Mobile box at 127.0.0.1 couldn't be reached (no address)."};
  // Pairing the answer with a failure on either side shows that the two halves do not depend on
  // each other. For a 200 answer with "device" the calls expect nine, five and five lines.
  check_box_info(answer, answer);
  check_box_info(answer, unreachable);
  check_box_info(unreachable, answer);

  // The edits made to the Wi-Fi document follow from the input as well (FNV-1a).
  std::uint32_t choice = 2166136261u;
  // The cast keeps bytes from 0x80 up from being sign-extended into the high bits where char is
  // signed. The product wraps modulo 2^32, and the same input gives the same edits on every run.
  for (const char c : bytes) choice = (choice ^ static_cast<std::uint8_t>(c)) * 16777619u;
  check_wifi(answer, choice);
  return 0;
}
