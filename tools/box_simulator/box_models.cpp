/*
 * Makes the JSON answers of the simulated box models. model_answers starts from built-in samples
 * and edits copies of them; models without a full set of samples of their own borrow from another
 * model. signal_json and clients_json then build the parts that a simulation can change, in the
 * shape of the model, and error_json builds an error body.
 */
#include "box_models.h"

#include <stdexcept>

#include "box_samples.h"

namespace kestrin {
namespace {

// A path without a sample becomes a failed Result, so a missing sample and one that doesn't parse
// end in the same exception, which names the path.
JsonValue sample(std::string_view path) {
  const std::optional<std::string_view> bytes = box_sample(path);
  Result<JsonValue> value = bytes ? parse_json(*bytes) : Result<JsonValue>(Message{"missing"});
  // The samples are built into the program; one that does not read is a build fault.
  if (!value) throw std::logic_error("box sample " + std::string(path) + ": " + value.message());
  return std::move(value).value();
}

JsonValue object(std::initializer_list<std::pair<std::string, JsonValue>> members) {
  JsonValue out = JsonValue::Object{};
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

// Does nothing when the value isn't an object or the key is absent, so callers needn't check
// first.
void remove_member(JsonValue& object, std::string_view key) {
  if (!object.is_object()) return;
  std::erase_if(object.object(), [&](const JsonValue::Member& m) { return m.key == key; });
}

// The G4SE sample writes every MAC as xx:xx:xx:xx:xx:xx; a box gives each its own.
void number_the_macs(JsonValue& clients) {
  // The count runs on across the groups, so no two records share a MAC: the first gets
  // 02:00:00:00:20:01, the next one 02. The last pair keeps its two digits up to nine records.
  int n = 0;
  for (JsonValue::Member& group : clients.get("clients")->object()) {
    for (JsonValue& record : group.value.array()) {
      record.set("mac", "02:00:00:00:20:0" + std::to_string(++n));
    }
  }
}

// Returns a copy: get points into the sample, which is gone at the end of this statement.
JsonValue kvd21_device() { return *sample("arcadyan-kvd21/gateway-all.json").get("device"); }

ModelAnswers kvd21() {
  ModelAnswers m;
  m.gateway = sample("arcadyan-kvd21/gateway-all.json");
  m.clients = sample("arcadyan-kvd21/clients.json");
  m.sim = sample("arcadyan-kvd21/sim.json");
  m.wifi = sample("arcadyan-kvd21/ap-config.json");
  // The HTTP status is kept with the body, because models differ in both: this one answers 200,
  // while fast5688w sets 400 with an error body.
  m.wifi_v1 = std::pair{200u, sample("arcadyan-kvd21/ap-config-v1-legacy.json")};
  return m;
}

ModelAnswers g4se() {
  ModelAnswers m;
  m.gateway = sample("sercomm-g4se/gateway-all.json");
  m.clients = sample("sercomm-g4se/clients.json");
  // Must come before the clients are used: with one MAC shared by the whole sample, the devices
  // could not be told apart.
  number_the_macs(m.clients);
  m.sim = sample("sercomm-g4se/sim.json");
  m.wifi = sample("sercomm-g4se/ap-config.json");
  return m;
}

// Only the signal is a capture; the rest has the KVD21's shape.
ModelAnswers g4ar() {
  ModelAnswers m = kvd21();
  // The device is edited as a copy and then put back in place of the one that kvd21 filled in.
  JsonValue device = kvd21_device();
  device.set("model", "TMOG4AR");
  device.set("hardwareVersion", "R01");
  device.set("softwareVersion", "1.00.16");
  m.gateway.set("device", device);
  m.gateway.set("signal", *sample("arcadyan-g4ar/gateway-signal.json").get("signal"));
  // Takes away the answer inherited from kvd21, so this model has none here.
  m.wifi_v1.reset();
  m.server = "lighttpd/1.4.69";
  for (const char* radio : {"2.4ghz", "5.0ghz"}) m.wifi.get(radio)->set("isRadioEnabled", true);
  return m;
}

// Wi-Fi 7 and 5G SA: one "wifi" client group, a 6 GHz radio, no 4G block, and a
// "device" without "name" and "friendlyName".
ModelAnswers g5ar() {
  ModelAnswers m = kvd21();
  JsonValue device = kvd21_device();
  remove_member(device, "name");
  remove_member(device, "friendlyName");
  device.set("model", "TMO-G5AR");
  device.set("softwareVersion", "1.2412.11");
  m.gateway.set("device", device);
  JsonValue signal = *sample("arcadyan-g4ar/gateway-signal.json").get("signal");
  // The signal starts as the G4AR capture; only the bands and the antenna are changed.
  signal.get("5g")->set("bands", JsonValue::Array{"n41", "n71"});
  signal.get("5g")->set("antennaUsed", "Internal_omni");
  m.gateway.set("signal", signal);
  m.wifi = sample("sercomm-g4se/ap-config.json");
  // The 6 GHz radio is a copy of the 5 GHz one with its own channel setting, so it has the same
  // members.
  JsonValue radio_6ghz = *m.wifi.get("5.0ghz");
  radio_6ghz.set("channel", "Auto");
  m.wifi.set("6.0ghz", radio_6ghz);
  for (JsonValue& network : m.wifi.get("ssids")->array()) {
    // Networks get the 6 GHz flag unless they are guest networks: guest true gives false.
    network.set("6.0ghzSsid", !network.get("guest")->is_true());
  }
  // The wired clients come from the KVD21 sample. The wireless groups start empty but must exist,
  // because clients are sorted into groups by name.
  m.clients = object(
      {{"clients",
        object({{"6.0ghz", JsonValue::Array{}},
                {"ethernet",
                 sample("arcadyan-kvd21/clients.json").get("clients")->get("ethernet")->array()},
                {"wifi", JsonValue::Array{}}})}});
  m.wifi_v1.reset();
  // The groups above already have this shape; clients_json takes the same choice as an argument.
  m.one_wifi_group = true;
  m.needs_6ghz_radio = true;
  return m;
}

ModelAnswers fast5688w() {
  ModelAnswers m = g4se();
  JsonValue device = *m.gateway.get("device");
  device.set("manufacturer", "Sagemcom");
  device.set("manufacturerOUI", "3C585D");
  device.set("model", "FAST5688W");
  device.set("softwareVersion", "1.101.78");
  m.gateway.set("device", device);
  // Changed in place through the pointers that get returns, so the rest of the G4SE signal stays
  // as it was.
  m.gateway.get("signal")->get("5g")->set("bands", JsonValue::Array{});
  m.wifi_v1 = std::pair{400u, sample("sagemcom-fast5688w/ap-config-v1-deprecated-400.json")};
  return m;
}

// Starts from the model's own block, so members that SimCell doesn't have are kept, and overwrites
// the ones it does have. The tower goes under gNBID for 5G and eNBID for 4G. Without an original
// the block holds just the members set here.
JsonValue cell_json(const SimCell& cell, const JsonValue* original, bool five_g) {
  JsonValue out = original && original->is_object() ? *original : JsonValue(JsonValue::Object{});
  JsonValue::Array bands;
  for (const std::string& band : cell.bands) bands.emplace_back(band);
  out.set("bands", std::move(bands));
  out.set("bars", cell.bars);
  out.set(five_g ? "gNBID" : "eNBID", cell.tower);
  out.set("rsrp", cell.rsrp);
  out.set("rsrq", cell.rsrq);
  out.set("sinr", cell.sinr);
  return out;
}

}  // namespace

ModelAnswers model_answers(BoxModel model) {
  switch (model) {
    case BoxModel::arcadyan_kvd21: return kvd21();
    case BoxModel::sercomm_g4se: return g4se();
    case BoxModel::arcadyan_g4ar: return g4ar();
    case BoxModel::arcadyan_g5ar: return g5ar();
    case BoxModel::sagemcom_fast5688w: return fast5688w();
  }
  // Reached only with a value outside the enumerators. As the switch has no default, a compiler
  // can warn when a new model has no case.
  return kvd21();
}

// Puts the simulated cells into the model's signal and keeps the members beside the two blocks.
// For example, a 4G cell on a model with only a 5G block starts as a copy of that block, gets
// eNBID, and loses the borrowed gNBID.
JsonValue signal_json(const SimSignal& signal, const JsonValue& original) {
  JsonValue out = original.is_object() ? original : JsonValue(JsonValue::Object{});
  const JsonValue* original_5g = original.get("5g");
  const JsonValue* original_4g = original.get("4g");
  // A model that never sent one of the blocks lends the other's extra members.
  if (!original_4g) original_4g = original_5g;
  // If the original has neither block, both pointers stay null and cell_json starts from an empty
  // object.
  if (!original_5g) original_5g = original_4g;
  std::optional<JsonValue> five_g, four_g;
  if (signal.five_g) five_g = cell_json(*signal.five_g, original_5g, true);
  if (signal.four_g) {
    four_g = cell_json(*signal.four_g, original_4g, false);
    remove_member(*four_g, "gNBID");
  }
  if (five_g) remove_member(*five_g, "eNBID");
  // Both old blocks go first, so a technology without a cell is absent from the answer instead of
  // keeping the sample's values.
  remove_member(out, "5g");
  remove_member(out, "4g");
  if (five_g) out.set("5g", std::move(*five_g));
  if (four_g) out.set("4g", std::move(*four_g));
  return out;
}

// Sorts the clients into the groups of the model. The groups exist even without clients, so an
// empty list still gives the full shape.
JsonValue clients_json(const std::vector<SimClient>& clients, bool one_wifi_group) {
  JsonValue groups = one_wifi_group ? object({{"6.0ghz", JsonValue::Array{}},
                                              {"ethernet", JsonValue::Array{}},
                                              {"wifi", JsonValue::Array{}}})
                                    : object({{"2.4ghz", JsonValue::Array{}},
                                              {"5.0ghz", JsonValue::Array{}},
                                              {"ethernet", JsonValue::Array{}}});
  for (const SimClient& client : clients) {
    JsonValue record = object({{"connected", client.connected},
                               {"ipv4", client.ipv4},
                               {"ipv6", JsonValue::Array{}},
                               {"mac", client.mac},
                               {"name", client.name}});
    // A wired client gets no signal member, even if the simulation set a value for it.
    if (client.signal && client.band != SimBand::wired) record.set("signal", *client.signal);
    // The Wi-Fi 7 box lists 6 GHz clients apart; boxes without a 6 GHz radio have no such
    // group, and their 6 GHz clients show as 5 GHz.
    const char* group = client.band == SimBand::wired ? "ethernet"
                        : one_wifi_group ? (client.band == SimBand::ghz_6 ? "6.0ghz" : "wifi")
                        : client.band == SimBand::ghz_2_4 ? "2.4ghz"
                                                          : "5.0ghz";
    // The name chosen above must be one of the groups made at the start. With one Wi-Fi group, a
    // 2.4 GHz client goes to "wifi" just like a 5 GHz one.
    groups.get(group)->array().push_back(std::move(record));
  }
  return object({{"clients", std::move(groups)}});
}

// The status is repeated inside the body as a number, so it should match the HTTP status sent with
// it.
JsonValue error_json(std::string_view error, std::string_view message, std::uint32_t status) {
  return object({{"result", object({{"error", std::string(error)},
                                    {"message", std::string(message)},
                                    {"statusCode", static_cast<double>(status)}})}});
}

}  // namespace kestrin
