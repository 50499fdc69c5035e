#pragma once
// The box's Wi-Fi configuration document: read, edited in place, checked, sent back whole,
// and the restart request. Members the program does not know, at any depth, go back to the
// box unchanged and in their place.

#include <array>
#include <string>
#include <vector>

#include "base/result.h"
#include "gateway/http.h"
#include "gateway/sign_in.h"
#include "json/json.h"

namespace kestrin {

// The document as the box sent it (normally an object with the radio objects "2.4ghz",
// "5.0ghz", "6.0ghz" and the "ssids" array), with the user's edits.
using WifiSettings = JsonValue;
// One item of "ssids" (normally an object).
using WifiNetwork = JsonValue;

// A box applying Wi-Fi settings answers "get=ap" with 408 ("WiFi driver is busy") for a while.
inline constexpr std::string_view kBoxBusy =
    "Your T-Mobile box is busy applying settings; choose Refresh in a moment to try again.";
// A save whose request went out whole but whose answer never came: the box usually took it
// and dropped the connection while restarting its Wi-Fi.
inline constexpr std::string_view kMaybeSaved =
    "Your T-Mobile box may have taken the new settings and is restarting its Wi-Fi; choose Refresh "
    "in a minute to see them.";

// GET "/TMI/v1/network/configuration/v2?get=ap" signed in.
Result<WifiSettings> read_wifi_settings(const BoxAccess& box);
Result<WifiSettings> wifi_settings_from_answer(const Result<HttpReply>& answer);

// POSTs the whole document to "/TMI/v1/network/configuration/v2?set=ap" signed in.
// `maybe_saved`: the request went out whole but no answer came (see kMaybeSaved).
enum class WifiSave { saved, maybe_saved };
Result<WifiSave> write_wifi_settings(const BoxAccess& box, const WifiSettings& settings);
Result<WifiSave> wifi_write_from_exchange(const Exchange& exchange);
MaybeMessage wifi_write_from_answer(const Result<HttpReply>& answer);

// POST "/TMI/v1/gateway/reset?set=reboot" signed in. The box forgets its tokens when it
// restarts, so the kept one is dropped.
MaybeMessage restart_box(const BoxAccess& box);
// The same request as it went: whether it reached the box, and the answer or why not.
Exchange restart_box_exchange(const BoxAccess& box);
MaybeMessage restart_from_answer(const Result<HttpReply>& answer);

// The "ssids" array, or nothing when there is none or it is no array.
const JsonValue::Array* networks_of(const WifiSettings& settings);
JsonValue::Array* networks_of(WifiSettings& settings);

// "Home, on 2.4 and 5 GHz, shown", "No name, on no bands, hidden, guest network".
std::string network_summary(const WifiNetwork& network);
// "1. Home, on 2.4 and 5 GHz, shown", one row per network.
std::vector<std::string> network_rows(const JsonValue::Array& networks);

// A name of 1 to 32 bytes that is not only white space, and a password of 8 to 63 bytes.
MaybeMessage validate_network(const std::string& name, const std::string& password);
// The first network that fails validate_network or is on no band.
MaybeMessage check_networks(const WifiSettings& settings);

// Writes "isRadioEnabled" of the 2.4, 5 and 6 GHz radio objects. A radio object the
// document lacks is made only when that radio is turned on.
void set_radios(WifiSettings& settings, bool on_2_4ghz, bool on_5ghz, bool on_6ghz);

// Writes the network's name, password, broadcast flag and its three band flags; a band
// flag the network lacks is added only when that band is on.
void store_network(WifiNetwork& network, const std::string& name, const std::string& password,
                   bool hidden, bool on_2_4ghz, bool on_5ghz, bool on_6ghz);

// Which radio objects and network band flags a document holds: taken from the document as
// the box sent it, it tells the box's own members from those the user added.
struct WifiMembers {
  std::array<bool, 3> radios{};              // "2.4ghz", "5.0ghz", "6.0ghz"
  std::vector<std::array<bool, 3>> bands;  // per item of "ssids": "2.4ghzSsid", ...
};
WifiMembers wifi_members(const WifiSettings& settings);

// Takes out the radio objects and band flags that `sent` lacks and that are not on now, so
// that a radio or band turned on and off again goes back to the box as the box sent it.
void drop_added_members_turned_off(WifiSettings& settings, const WifiMembers& sent);

}  // namespace kestrin
