#pragma once
// The devices the box serves, read after a sign-in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "gateway/http.h"
#include "gateway/sign_in.h"

namespace kestrin {

struct BoxDevice {
  std::string mac;  // trimmed, lower case, never empty, unique within a list
  std::string name;  // trimmed; empty when the box gives none
  std::string ipv4;  // trimmed; empty when the box gives none
  std::optional<std::int32_t> signal;  // dBm, within -149..-1 when present
  bool connected = false;
  bool on_wifi = false;  // from a Wi-Fi group, not the wired one
  friend bool operator==(const BoxDevice&, const BoxDevice&) = default;
};

// GETs "/TMI/v1/network/telemetry?get=clients" signed in. Gives the devices in the box's
// order (Wi-Fi groups, then wired), or the message for the user.
Result<std::vector<BoxDevice>> read_devices(const BoxAccess& box);

// Judges the box's answer to the GET of the client list.
Result<std::vector<BoxDevice>> devices_from_answer(const Result<HttpReply>& answer);

}  // namespace kestrin
