/*
 * Reads the box's Wi-Fi settings as a JSON document, changes it in place and posts the whole
 * document back, so members this code doesn't touch stay in it. set_radios and store_network write
 * the user's choices, check_networks judges them and write_wifi_settings sends the result.
 * wifi_members has to be taken before the edits, because drop_added_members_turned_off compares
 * the edited document with it. Restarting the box goes through the same signed-in exchange as
 * reading and writing.
 */
#include "gateway/wifi.h"

#include "base/secret_text.h"
#include "base/text.h"
#include "base/unicode.h"
#include "gateway/box_info.h"
#include "gateway/secret_json.h"

namespace kestrin {
namespace {

struct Band {
  std::string_view radio;  // top-level radio object
  std::string_view flag;  // the network's member
  std::string_view label;
};
// The order is shared by index with the flags arrays in set_radios and store_network and with
// WifiMembers; changing it here alone would switch the wrong band.
constexpr Band kBands[] = {
    {"2.4ghz", "2.4ghzSsid", "2.4"}, {"5.0ghz", "5.0ghzSsid", "5"}, {"6.0ghz", "6.0ghzSsid", "6"}};

bool is_true(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  return member && member->is_true();
}

// The raw string, or empty when missing or not a string.
std::string raw_string(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  return member && member->is_string() ? std::string(member->string()) : "";
}

std::string bands_text(const WifiNetwork& network) {
  std::vector<std::string_view> labels;
  for (const Band& band : kBands) {
    if (is_true(network, band.flag)) labels.push_back(band.label);
  }
  if (labels.empty()) return "on no bands";
  if (labels.size() == 1) return fill("on {} GHz", {labels.front()});
  std::string first;
  // Collects all but the last label: with three bands first becomes "2.4, 5" and the text "on 2.4,
  // 5 and 6 GHz".
  for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
    if (i > 0) first += ", ";
    first += labels[i];
  }
  return fill("on {} and {} GHz", {first, labels.back()});
}

}  // namespace

Result<WifiSettings> wifi_settings_from_answer(const Result<HttpReply>& answer) {
  if (!answer) return Message{answer.message()};
  if (answer->status == 408) return Message{std::string(kBoxBusy)};
  if (answer->status != 200) {
    return Message{fill("Your box wouldn't give its Wi-Fi settings (answer {}).", {decimal(answer->status)})};
  }
  Result<JsonValue> document = parse_json(answer->body);
  if (!document) return Message{"Your box's Wi-Fi settings couldn't be read."};
  return std::move(document).value();
}

Result<WifiSettings> read_wifi_settings(const BoxAccess& box) {
  Result<HttpReply> answer =
      signed_in_request(box, "GET", "/TMI/v1/network/configuration/v2?get=ap", std::nullopt);
  // Parsed before the body is wiped; the returned document still carries the passwords, so the
  // caller holds a secret.
  Result<WifiSettings> settings = wifi_settings_from_answer(answer);
  if (answer) wipe_string(answer->body);  // it holds the Wi-Fi passwords
  return settings;
}

MaybeMessage wifi_write_from_answer(const Result<HttpReply>& answer) {
  if (!answer) return answer.message();
  if (answer->status == 200 || answer->status == 204) return std::nullopt;
  const std::string_view body = trim(answer->body);
  // Cut by code points so a multi-byte character isn't split; a body of "busy" with status 400
  // ends in "(answer 400: busy)".
  const std::string detail = body.empty() ? "" : fill(": {}", {first_code_points(body, 200)});
  return fill("Your box didn't take the Wi-Fi changes (answer {}{}).", {decimal(answer->status), detail});
}

Result<WifiSave> wifi_write_from_exchange(const Exchange& exchange) {
  // Tested before the reply is judged, so a save whose answer got lost comes back as maybe_saved
  // whatever the reply holds.
  if (exchange.answer_lost) return WifiSave::maybe_saved;
  if (MaybeMessage refused = wifi_write_from_answer(exchange.reply))
    return Message{std::move(*refused)};
  return WifiSave::saved;
}

Result<WifiSave> write_wifi_settings(const BoxAccess& box, const WifiSettings& settings) {
  // The document's text holds the Wi-Fi passwords: one buffer, wiped once sent.
  std::optional<std::string> text = secret_to_json(settings);
  Result<WifiSave> saved = wifi_write_from_exchange(
      signed_in_exchange(box, "POST", "/TMI/v1/network/configuration/v2?set=ap", text));
  // signed_in_exchange may send the text a second time after a 401 or 403, so it can be wiped only
  // once that call is back.
  wipe_string(*text);
  return saved;
}

MaybeMessage restart_from_answer(const Result<HttpReply>& answer) {
  if (!answer) return answer.message();
  if (answer->status == 200 || answer->status == 204) return std::nullopt;
  return fill("Your box didn't restart (answer {}).", {decimal(answer->status)});
}

MaybeMessage restart_box(const BoxAccess& box) {
  return restart_from_answer(restart_box_exchange(box).reply);
}

Exchange restart_box_exchange(const BoxAccess& box) {
  Exchange exchange =
      signed_in_exchange(box, "POST", "/TMI/v1/gateway/reset?set=reboot", std::nullopt);
  // Dropped whatever the answer was: a restarted box may not know the token any more, and keeping
  // it would cost the next request a refusal first.
  if (box.tokens) box.tokens->drop();
  return exchange;
}

// Null when "ssids" is missing or no array. The pointer reaches into settings and must not outlive
// it or a change of its members.
const JsonValue::Array* networks_of(const WifiSettings& settings) {
  const JsonValue* ssids = settings.get("ssids");
  return ssids && ssids->is_array() ? &ssids->array() : nullptr;
}

JsonValue::Array* networks_of(WifiSettings& settings) {
  return const_cast<JsonValue::Array*>(networks_of(std::as_const(settings)));
}

std::string network_summary(const WifiNetwork& network) {
  std::string name = field_text(&network, "ssidName");
  if (name.empty()) name = "No name";
  std::string summary =
      fill("{}, {}, {}", {name, bands_text(network), is_true(network, "isBroadcastEnabled") ? "shown" : "hidden"});
  if (is_true(network, "guest")) summary += ", guest network";
  return summary;
}

std::vector<std::string> network_rows(const JsonValue::Array& networks) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < networks.size(); ++i) {
    rows.push_back(fill("{}. {}", {decimal(i + 1), network_summary(networks[i])}));
  }
  return rows;
}

MaybeMessage validate_network(const std::string& name, const std::string& password) {
  // size() counts bytes: 17 letters of two bytes each make 34 and are refused.
  if (name.size() > 32 || is_blank(name)) {
    return fill("A Wi-Fi network name must be 1 to 32 characters long. \"{}\" isn't.", {name});
  }
  if (password.size() < 8 || password.size() > 63) {
    return fill("The password for \"{}\" must be 8 to 63 characters long.", {name});
  }
  return std::nullopt;
}

MaybeMessage check_networks(const WifiSettings& settings) {
  const JsonValue::Array* networks = networks_of(settings);
  if (!networks) return std::nullopt;
  for (const WifiNetwork& network : *networks) {
    // A missing or non-text name or key reads as empty here and so fails the length test.
    const std::string name = raw_string(network, "ssidName");
    if (MaybeMessage bad = validate_network(name, raw_string(network, "wpaKey"))) return bad;
    bool on_a_band = false;
    for (const Band& band : kBands) on_a_band = on_a_band || is_true(network, band.flag);
    if (!on_a_band) return fill("\"{}\" has to be on at least one band, or nothing could use it.", {name});
  }
  return std::nullopt;
}

void set_radios(WifiSettings& settings, bool on_2_4ghz, bool on_5ghz, bool on_6ghz) {
  const bool flags[] = {on_2_4ghz, on_5ghz, on_6ghz};
  for (std::size_t i = 0; i < std::size(kBands); ++i) {
    const JsonValue* existing = settings.get(kBands[i].radio);
    // Boxes without a 6 GHz radio send no "6.0ghz" and should not get one back: a radio the
    // box did not report is only added when the user turns it on.
    if (!existing && !flags[i]) continue;
    // Works on a copy so the radio's other members are kept when it is set back.
    JsonValue radio = existing ? *existing : JsonValue(JsonValue::Object{});
    radio.set("isRadioEnabled", flags[i]);  // does nothing to a radio that is no object
    settings.set(kBands[i].radio, std::move(radio));
  }
}

void store_network(WifiNetwork& network, const std::string& name, const std::string& password,
                   bool hidden, bool on_2_4ghz, bool on_5ghz, bool on_6ghz) {
  network.set("ssidName", name);
  network.set("wpaKey", password);
  network.set("isBroadcastEnabled", !hidden);
  // As with the radios: a band the box did not list for the network is added only when on.
  const bool flags[] = {on_2_4ghz, on_5ghz, on_6ghz};
  for (std::size_t i = 0; i < std::size(kBands); ++i) {
    if (flags[i] || network.get(kBands[i].flag)) network.set(kBands[i].flag, flags[i]);
  }
}

// Records which members exist, not their values: a flag listed as false counts as sent. bands gets
// one entry for each network, in the order of "ssids".
WifiMembers wifi_members(const WifiSettings& settings) {
  WifiMembers members;
  for (std::size_t i = 0; i < std::size(kBands); ++i)
    members.radios[i] = settings.get(kBands[i].radio) != nullptr;
  if (const JsonValue::Array* networks = networks_of(settings)) {
    for (const WifiNetwork& network : *networks) {
      std::array<bool, 3>& has = members.bands.emplace_back();
      for (std::size_t i = 0; i < std::size(kBands); ++i)
        has[i] = network.get(kBands[i].flag) != nullptr;
    }
  }
  return members;
}

// Undoes an on-then-off edit. When the box sent no "6.0ghz", turning it on adds the object and
// turning it off leaves it there with false; that leftover is removed. A radio the box did send
// stays, since its false is what turns it off.
void drop_added_members_turned_off(WifiSettings& settings, const WifiMembers& sent) {
  const auto drop = [](JsonValue& object, std::string_view key) {
    std::erase_if(object.object(), [&](const JsonValue::Member& m) { return m.key == key; });
  };
  if (!settings.is_object()) return;
  for (std::size_t i = 0; i < std::size(kBands); ++i) {
    const JsonValue* radio = settings.get(kBands[i].radio);
    if (radio && !sent.radios[i] && !is_true(*radio, "isRadioEnabled"))
      drop(settings, kBands[i].radio);
  }
  // Fetched only after the radios are erased, which can move the members behind them and leave an
  // earlier pointer stale.
  JsonValue::Array* networks = networks_of(settings);
  if (!networks) return;
  for (std::size_t n = 0; n < networks->size(); ++n) {
    WifiNetwork& network = (*networks)[n];
    if (!network.is_object()) continue;
    for (std::size_t i = 0; i < std::size(kBands); ++i) {
      // Networks are matched by position, so the list must keep its order since wifi_members ran;
      // one past the recorded end counts as not sent by the box.
      const bool box_sent = n < sent.bands.size() && sent.bands[n][i];
      const JsonValue* flag = network.get(kBands[i].flag);
      if (flag && !box_sent && !flag->is_true()) drop(network, kBands[i].flag);
    }
  }
}

}  // namespace kestrin
