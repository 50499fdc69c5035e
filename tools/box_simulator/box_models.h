#pragma once
// What each box model answers, built from the real answers in tests/box-samples.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "box_simulator.h"
#include "json/json.h"

namespace kestrin {

struct ModelAnswers {
  JsonValue gateway;  // GET gateway?get=all: "device", "signal", "time"
  JsonValue clients;  // GET network/telemetry?get=clients
  JsonValue sim;  // GET network/telemetry?get=sim
  JsonValue wifi;  // GET network/configuration/v2?get=ap
  // The old v1 Wi-Fi path: the KVD21's own answer, the FAST 5688W's refusal, else none.
  std::optional<std::pair<std::uint32_t, JsonValue>> wifi_v1;
  std::string server;  // a Server header, when the model is known to send one
  bool one_wifi_group = false;    // 2.4 and 5 GHz clients under "wifi", 6 GHz ones under "6.0ghz"
  bool needs_6ghz_radio = false;  // refuses a Wi-Fi document without "6.0ghz"
};

ModelAnswers model_answers(BoxModel model);

// The "signal" member for a simulated signal; members the box sends besides those the
// simulation sets (cid, rssi, antennaUsed, "generic") are kept from `original`.
JsonValue signal_json(const SimSignal& signal, const JsonValue& original);

// The "clients" document for a list of clients, grouped the way the model groups them.
JsonValue clients_json(const std::vector<SimClient>& clients, bool one_wifi_group);

// The {"result":{"error","message","statusCode"}} body of an error answer.
JsonValue error_json(std::string_view error, std::string_view message, std::uint32_t status);

}  // namespace kestrin
