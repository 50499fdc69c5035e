/*
 * Works out the box's answer to a received request from the documents held in State. answer_locked
 * finds the route by its exact target, checks method and token, and then returns a document or
 * hands over to the sign-in or the Wi-Fi save. Sign-ins fill the token map that later requests are
 * checked against, and an obeyed restart empties it. Scenario steps rewrite the signal and client
 * documents, and take_fault_locked picks the misbehaviour due for a target. Apart from the
 * constructor, the State methods here need the caller to hold the mutex.
 */
#include "base/text.h"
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

// Unpadded, as JWTs want it. "M" (01001101) gives 010011, "T", and the two bits left are filled up
// to 010000, "Q", so the result is "TQ".
std::string base64url(std::string_view bytes) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    // The cast keeps bytes above 127 from spreading sign bits. At most 4 bits wait from earlier
    // bytes, so what is shifted off the top was already written.
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kDigits[(bits >> count) & 0x3F];
    }
  }
  if (count > 0) out += kDigits[(bits << (6 - count)) & 0x3F];
  return out;
}

// "Sun, 06 Nov 1994 08:49:37 GMT" for seconds since 1970.
std::string http_date_text(std::int64_t seconds) {
  // Starts with Thursday because 1 January 1970 was one. For 784111777 s, days is 9075 and 9075 %
  // 7 is 3, "Sun"; the remaining 31777 s give 08:49:37. Seconds must not be negative, or the index
  // would be too.
  constexpr std::string_view kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t days = seconds / 86400;
  const std::int64_t in_day = seconds % 86400;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  const auto two = [](std::int64_t n) { return (n < 10 ? "0" : "") + decimal(n); };
  return fill(
      "{}, {} {} {} {}:{}:{} GMT",
      {kDays[days % 7], two(static_cast<unsigned>(date.day())),
       kMonths[static_cast<unsigned>(date.month()) - 1], decimal(static_cast<int>(date.year())),
       two(in_day / 3600), two(in_day / 60 % 60), two(in_day % 60)});
}

std::int64_t epoch_seconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

// The gateway answer of each model must have a "signal" member, as it is dereferenced without a
// check.
BoxSimulator::State::State(BoxModel m) : model(m), answers(model_answers(m)), original_signal(*answers.gateway.get("signal")) {
  // Held in the order the box writes them, so what tests read back equals what is held.
  for (JsonValue* document : {&answers.gateway, &answers.clients, &answers.sim, &answers.wifi}) {
    *document = parse_json(box_json(*document)).value();
  }
  // The clock is mixed in because random_device may give the same numbers on each run on some
  // platforms.
  std::random_device device;
  random.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
              static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
}

void BoxSimulator::State::apply_step_locked() {
  if (scenario.empty()) return;
  // step must be below scenario.size(); play() resets it to 0 and advance_locked() wraps it.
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
    // Copied first, as erase() destroys the rule. With left at 2, the first match makes it 1 and
    // the second makes it 0 and removes the rule; a rule added with 0 is never counted down.
    Fault fault = rule->fault;
    if (rule->left > 0 && --rule->left == 0) faults.erase(rule);
    return fault;
  }
  return std::nullopt;
}

// "Bearer " must match in letter case, and all that follows its 7 characters is the token. A token
// is stale from the very second its lifetime ends.
bool BoxSimulator::State::token_valid_locked(const RecordedRequest& request) {
  const std::optional<std::string> authorization = request.header("authorization");
  if (!authorization || !authorization->starts_with("Bearer ")) return false;
  const auto found = tokens.find(authorization->substr(7));
  return found != tokens.end() && now_locked() < found->second;
}

// An HS256 JWT in the boxes' shape: header {"alg":"HS256"}, the claims of the samples'
// tokens, and 32 random bytes for a signature.
std::string BoxSimulator::State::new_token_locked(std::int64_t issued, std::int64_t expires) {
  const std::string claims =
      fill(R"({"exp":{},"expiration":{},"iat":{},"iss":"","type":"password"})",
           {decimal(expires), decimal(expires), decimal(issued)});
  std::string signature;
  for (int i = 0; i < 4; ++i) {
    // Each of the four draws gives eight bytes, lowest first. The box recognises a token by
    // finding it in the map, not by this signature, but the random bytes keep two sign-ins in the
    // same second apart.
    for (std::uint64_t bits = random(), n = 0; n < 8; ++n, bits >>= 8)
      signature += static_cast<char>(bits & 0xFF);
  }
  return base64url(R"({"alg":"HS256"})") + "." + base64url(claims) + "." + base64url(signature);
}

Answer BoxSimulator::State::sign_in_locked(const RecordedRequest& request) {
  // Comes before the password check, so a locked box turns away the right password as well. With a
  // limit of 3, the third wrong sign-in still gets the normal refusal and the fourth gets this
  // answer.
  if (lockout_after > 0 && refused >= lockout_after) {
    return json_answer(200, error_json("AuthorizationError", "too many incorrect attempts", 200));
  }
  const Result<JsonValue> body = parse_json(request.body);
  // A body that isn't a JSON object doesn't count towards the lock-out, but an object with a
  // missing or non-text member does.
  if (!body || !body->is_object()) return error_answer(400, "Bad_Request", "Invalid request body");
  const JsonValue* user = body->get("username");
  const JsonValue* given = body->get("password");
  if (!user || !user->is_string() || user->string() != "admin" || !given || !given->is_string() ||
      given->string() != password) {
    ++refused;
    return not_authorized();
  }
  refused = 0;
  // Wall-clock time moved by clock_moved, for the numbers a client reads; whether the token is
  // still valid is judged by now_locked().
  const std::int64_t issued = epoch_seconds(std::chrono::system_clock::now() + clock_moved);
  const std::int64_t expiration = issued + kTokenLifetime.count();
  const std::string token =
      fixed_token.empty() ? new_token_locked(issued, expiration) : fixed_token;
  // A fixed token has a single entry, so each new sign-in renews its lifetime.
  tokens[token] = now_locked() + kTokenLifetime;
  JsonValue auth = JsonValue::Object{};
  auth.set("expiration", static_cast<double>(expiration));
  auth.set("refreshCountLeft", 4);
  auth.set("refreshCountMax", 4);
  auth.set("token", token);
  JsonValue answer = JsonValue::Object{};
  answer.set("auth", std::move(auth));
  Answer signed_in = json_answer(200, answer);
  // Taken from the same moment as "expiration", so the two differ by exactly 900 s however far the
  // clock was moved.
  signed_in.date = http_date_text(issued);
  return signed_in;
}

// Both checks come before anything is stored, so a refused document changes neither the held one
// nor the busy time.
Answer BoxSimulator::State::set_wifi_locked(const RecordedRequest& request) {
  Result<JsonValue> document = parse_json(request.body);
  if (!document || !document->is_object()) return error_answer(400, "Bad_Request", "Invalid request body");
  if (answers.needs_6ghz_radio && !document->get("6.0ghz")) {
    return error_answer(400, "Bad_Request", "Missing 6.0ghz configuration");
  }
  answers.wifi = std::move(document).value();
  busy_until = now_locked() + busy_after_change;  // applying it restarts the Wi-Fi
  return {200, ""};
}

// Points into the gateway document, so it may be used only under the lock and until that document
// changes. Null when the model reports no up time.
JsonValue* BoxSimulator::State::up_time_locked() {
  JsonValue* time = answers.gateway.get("time");
  return time ? time->get("upTime") : nullptr;
}

// The order of the checks decides the error: an unknown target gets 404 whatever its method, a
// wrong method gets 405 even without a token, and only then can 401 follow.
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
    // The whole target has to match, query included, so "/TMI/v1/gateway" alone is not found.
    // Targets in the table differ, so no later route replaces a match.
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
    // Built before moving on, so the client gets the step shown until now and the next GET gets
    // the new one. The signal-only request below never moves the scenario.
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
  if (target == kWifiGet) {
    // Only reading the Wi-Fi document is held up. With a busy time of 0, busy_until equals the
    // moment of the change, so this is never true.
    if (now_locked() < busy_until) {
      return error_answer(408, "SetFailed", "WiFi driver is busy. Please try again later.");
    }
    return json_answer(200, answers.wifi);
  }
  if (target == kWifiSet) return set_wifi_locked(request);
  if (target == kWifiV1) return json_answer(answers.wifi_v1->first, answers.wifi_v1->second);
  // The restart: a restarted box has forgotten every sign-in.
  ++restarts;
  // An ignored restart is still counted, answered with the same status and followed by the busy
  // time; only the tokens and the up time survive it.
  if (!restart_ignored) {
    tokens.clear();
    if (JsonValue* up = up_time_locked()) *up = JsonValue(0.0);
  }
  busy_until = now_locked() + busy_after_change;
  return {restart_status, ""};
}

}  // namespace kestrin
