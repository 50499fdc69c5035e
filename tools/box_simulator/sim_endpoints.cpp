#include "box_json.h"
#include "sim_state.h"

namespace kestrin {
namespace {

using namespace sim;
using namespace std::chrono_literals;

constexpr auto kTokenLifetime = 900s;

constexpr std::string_view kLogin = "/TMI/v1/auth/login";
constexpr std::string_view kGatewayAll = "/TMI/v1/gateway?get=all";
constexpr std::string_view kGatewaySignal = "/TMI/v1/gateway?get=signal";
constexpr std::string_view kClients = "/TMI/v1/network/telemetry?get=clients";
constexpr std::string_view kSim = "/TMI/v1/network/telemetry?get=sim";
constexpr std::string_view kWifiGet = "/TMI/v1/network/configuration/v2?get=ap";
constexpr std::string_view kWifiSet = "/TMI/v1/network/configuration/v2?set=ap";
constexpr std::string_view kWifiV1 = "/TMI/v1/network/configuration?get=ap";
constexpr std::string_view kReboot = "/TMI/v1/gateway/reset?set=reboot";

}  // namespace

BoxSimulator::State::State(BoxModel m) : model(m), answers(model_answers(m)), original_signal(*answers.gateway.get("signal")) {
  // Held in the order the box writes them, so what tests read back equals what is held.
  for (JsonValue* document : {&answers.gateway, &answers.clients, &answers.sim, &answers.wifi}) {
    *document = parse_json(box_json(*document)).value();
  }
  std::random_device device;
  random.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
              static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
}

void BoxSimulator::State::apply_step_locked() {
  if (scenario.empty()) return;
  const ScenarioStep& s = scenario[step];
  if (s.signal) answers.gateway.set("signal", signal_json(*s.signal, original_signal));
  if (s.clients) answers.clients = clients_json(*s.clients, answers.one_wifi_group);
}

void BoxSimulator::State::advance_locked() {
  if (scenario.empty()) return;
  step = (step + 1) % scenario.size();
  apply_step_locked();
}

std::optional<Fault> BoxSimulator::State::take_fault_locked(const std::string& target) {
  for (auto rule = faults.begin(); rule != faults.end(); ++rule) {
    if (!rule->target.empty() && rule->target != target) continue;
    Fault fault = rule->fault;
    if (rule->left > 0 && --rule->left == 0) faults.erase(rule);
    return fault;
  }
  return std::nullopt;
}

bool BoxSimulator::State::token_valid_locked(const RecordedRequest& request) {
  const std::optional<std::string> authorization = request.header("authorization");
  if (!authorization || !authorization->starts_with("Bearer ")) return false;
  const auto found = tokens.find(authorization->substr(7));
  return found != tokens.end() && Clock::now() < found->second;
}

std::string BoxSimulator::State::new_token_locked() {
  constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 2; ++i) {
    for (std::uint64_t bits = random(), n = 0; n < 16; ++n, bits >>= 4) token += kHex[bits & 0xF];
  }
  return token;
}

Answer BoxSimulator::State::sign_in_locked(const RecordedRequest& request) {
  if (lockout_after > 0 && refused >= lockout_after) {
    return json_answer(200, error_json("AuthorizationError", "too many incorrect attempts", 200));
  }
  const Result<JsonValue> body = parse_json(request.body);
  if (!body || !body->is_object()) return error_answer(400, "Bad_Request", "Invalid request body");
  const JsonValue* user = body->get("username");
  const JsonValue* given = body->get("password");
  if (!user || !user->is_string() || user->string() != "admin" || !given || !given->is_string() ||
      given->string() != password) {
    ++refused;
    return not_authorized();
  }
  refused = 0;
  const std::string token = new_token_locked();
  tokens[token] = Clock::now() + kTokenLifetime;
  const auto expiration = std::chrono::duration_cast<std::chrono::seconds>(
      (std::chrono::system_clock::now() + kTokenLifetime).time_since_epoch());
  JsonValue auth = JsonValue::Object{};
  auth.set("expiration", static_cast<double>(expiration.count()));
  auth.set("refreshCountLeft", 4);
  auth.set("refreshCountMax", 4);
  auth.set("token", token);
  JsonValue answer = JsonValue::Object{};
  answer.set("auth", std::move(auth));
  return json_answer(200, answer);
}

Answer BoxSimulator::State::set_wifi_locked(const RecordedRequest& request) {
  Result<JsonValue> document = parse_json(request.body);
  if (!document || !document->is_object()) return error_answer(400, "Bad_Request", "Invalid request body");
  if (answers.needs_6ghz_radio && !document->get("6.0ghz")) {
    return error_answer(400, "Bad_Request", "Missing 6.0ghz configuration");
  }
  answers.wifi = std::move(document).value();
  return {200, ""};
}

JsonValue* BoxSimulator::State::up_time_locked() {
  JsonValue* time = answers.gateway.get("time");
  return time ? time->get("upTime") : nullptr;
}

Answer BoxSimulator::State::answer_locked(const RecordedRequest& request) {
  const std::string& target = request.target;
  const bool get = request.method == "GET";
  const bool post = request.method == "POST";
  struct Route {
    std::string_view target;
    bool post;
    bool token;
  };
  static constexpr Route kRoutes[] = {
      {kLogin, true, false},  {kGatewayAll, false, false}, {kGatewaySignal, false, false},
      {kClients, false, true}, {kSim, false, true},         {kWifiGet, false, true},
      {kWifiSet, true, true},  {kWifiV1, false, true},      {kReboot, true, true},
  };
  const Route* route = nullptr;
  for (const Route& r : kRoutes) {
    if (r.target == target) route = &r;
  }
  if (!route || (route->target == kWifiV1 && !answers.wifi_v1)) {
    return error_answer(404, "Not_Found", "The requested resource was not found");
  }
  if ((route->post && !post) || (!route->post && !get)) {
    return error_answer(405, "Method_Not_Allowed", "Method not allowed");
  }
  if (route->token && !token_valid_locked(request)) return not_authorized();

  if (target == kLogin) return sign_in_locked(request);
  if (target == kGatewayAll) {
    Answer answer = json_answer(200, answers.gateway);
    if (advance_on_get) advance_locked();
    return answer;
  }
  if (target == kGatewaySignal) {
    JsonValue signal_only = JsonValue::Object{};
    signal_only.set("signal", *answers.gateway.get("signal"));
    return json_answer(200, signal_only);
  }
  if (target == kClients) return json_answer(200, answers.clients);
  if (target == kSim) return json_answer(200, answers.sim);
  if (target == kWifiGet) return json_answer(200, answers.wifi);
  if (target == kWifiSet) return set_wifi_locked(request);
  if (target == kWifiV1) return json_answer(answers.wifi_v1->first, answers.wifi_v1->second);
  // The restart: a restarted box has forgotten every sign-in.
  ++restarts;
  if (!restart_ignored) {
    tokens.clear();
    if (JsonValue* up = up_time_locked()) *up = JsonValue(0.0);
  }
  return {restart_status, ""};
}

}  // namespace kestrin
