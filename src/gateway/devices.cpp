#include "gateway/devices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "base/text.h"
#include "base/unicode.h"
#include "gateway/sign_in.h"
#include "json/json.h"

namespace kestrin {
namespace {

struct Group {
  std::string_view key;
  bool on_wifi;
};
// Wi-Fi 7 boxes list their 6 GHz clients in a group of their own.
constexpr Group kGroups[] = {
    {"wifi", true}, {"5.0ghz", true}, {"2.4ghz", true}, {"6.0ghz", true}, {"ethernet", false}};

std::string text_of(const JsonValue& record, std::string_view key) {
  const JsonValue* member = record.get(key);
  return member ? member->as_text().value_or("") : "";
}

// Cut toward zero and clamped to 32 bits (NaN gives 0); kept only within -149..-1 dBm.
std::optional<std::int32_t> signal_of(const JsonValue& record) {
  const JsonValue* member = record.get("signal");
  const std::optional<double> number = member ? member->as_number() : std::nullopt;
  if (!number) return std::nullopt;
  std::int32_t dbm = 0;
  if (std::isnan(*number)) {
    dbm = 0;
  } else if (*number <= std::numeric_limits<std::int32_t>::min()) {
    dbm = std::numeric_limits<std::int32_t>::min();
  } else if (*number >= std::numeric_limits<std::int32_t>::max()) {
    dbm = std::numeric_limits<std::int32_t>::max();
  } else {
    dbm = static_cast<std::int32_t>(std::trunc(*number));
  }
  if (dbm < -149 || dbm > -1) return std::nullopt;
  return dbm;
}

}  // namespace

Result<std::vector<BoxDevice>> devices_from_answer(const Result<HttpReply>& answer) {
  if (!answer) return Message{answer.message()};
  if (answer->status != 200) {
    return Message{fill("Your T-Mobile box wouldn't give the list of devices (answer {}).", {decimal(answer->status)})};
  }
  const Result<JsonValue> document = parse_json(answer->body);
  if (!document) return Message{"Your T-Mobile box answered in a way Kestrin doesn't understand."};
  const JsonValue* clients = document->get("clients");
  if (!clients) return Message{"Your T-Mobile box didn't send a list of devices."};

  // The known groups first, then any other array but "ethernet" as a Wi-Fi group: future
  // firmware may add one, as the Wi-Fi 7 boxes added "6.0ghz".
  std::vector<Group> groups(std::begin(kGroups), std::end(kGroups));
  if (clients->is_object()) {
    for (const JsonValue::Member& member : clients->object()) {
      const bool known = std::any_of(std::begin(kGroups), std::end(kGroups),
                                     [&](const Group& g) { return g.key == member.key; });
      if (!known && member.value.is_array()) groups.push_back({member.key, true});
    }
  }
  std::vector<BoxDevice> devices;
  // A broken box may send millions of records: looking each MAC up among all the earlier
  // ones would keep a check busy for minutes.
  std::unordered_set<std::string> seen;
  for (const Group& group : groups) {
    const JsonValue* records = clients->get(group.key);
    if (!records || !records->is_array()) continue;
    for (const JsonValue& record : records->array()) {
      const std::string mac = to_lower(text_of(record, "mac"));
      if (mac.empty()) continue;
      // A device listed in two groups is kept from the earlier one.
      if (!seen.insert(mac).second) continue;
      const JsonValue* connected = record.get("connected");
      devices.push_back(BoxDevice{mac, text_of(record, "name"), text_of(record, "ipv4"), signal_of(record),
                                  connected && connected->is_true(), group.on_wifi});
    }
  }
  return devices;
}

Result<std::vector<BoxDevice>> read_devices(const BoxAccess& box) {
  return devices_from_answer(
      signed_in_request(box, "GET", "/TMI/v1/network/telemetry?get=clients", std::nullopt));
}

}  // namespace kestrin
