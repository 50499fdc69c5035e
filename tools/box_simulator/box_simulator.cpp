#include "box_simulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "base/text.h"
#include "base/unicode.h"
#include "box_json.h"
#include "box_models.h"
#include "platform/socket.h"

namespace kestrin {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTokenLifetime = 900s;
constexpr auto kPoll = 20ms;  // how often waiting threads look at the stop flag
constexpr auto kRequestTime = 10s;  // a client gets this long to send its request
constexpr std::size_t kLargestRequest = 16 * 1024 * 1024;

constexpr std::string_view kLogin = "/TMI/v1/auth/login";
constexpr std::string_view kGatewayAll = "/TMI/v1/gateway?get=all";
constexpr std::string_view kGatewaySignal = "/TMI/v1/gateway?get=signal";
constexpr std::string_view kClients = "/TMI/v1/network/telemetry?get=clients";
constexpr std::string_view kSim = "/TMI/v1/network/telemetry?get=sim";
constexpr std::string_view kWifiGet = "/TMI/v1/network/configuration/v2?get=ap";
constexpr std::string_view kWifiSet = "/TMI/v1/network/configuration/v2?set=ap";
constexpr std::string_view kWifiV1 = "/TMI/v1/network/configuration?get=ap";
constexpr std::string_view kReboot = "/TMI/v1/gateway/reset?set=reboot";

struct Answer {
  std::uint32_t status = 200;
  std::string body;
};

std::string_view reason_of(std::uint32_t status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

Answer json_answer(std::uint32_t status, const JsonValue& body) { return {status, box_json(body)}; }

Answer error_answer(std::uint32_t status, std::string_view error, std::string_view message) {
  return json_answer(status, error_json(error, message, status));
}

Answer not_authorized() {
  return error_answer(401, "AuthorizationError", "Not Authorized, Access token is missing or invalid");
}

// The head of an answer; `status_word` replaces the number where a fault asks for it.
std::string answer_head(const Answer& answer, const std::string& server, bool chunked, std::size_t length,
                        std::string_view status_word = {}) {
  std::string head = fill("HTTP/1.1 {} {}\r\n", {status_word.empty() ? decimal(answer.status) : std::string(status_word),
                                                   reason_of(answer.status)});
  if (!server.empty()) head += fill("Server: {}\r\n", {server});
  if (!answer.body.empty()) head += "Content-Type: application/json\r\n";
  head += chunked ? std::string("Transfer-Encoding: chunked\r\n") : fill("Content-Length: {}\r\n", {decimal(length)});
  head += "Connection: close\r\n\r\n";
  return head;
}

std::string chunked_body(std::string_view body, const std::vector<std::size_t>& sizes) {
  std::string out;
  auto chunk = [&](std::string_view piece) {
    out += fill("{}\r\n", {[&] {
                  constexpr char kHex[] = "0123456789abcdef";
                  std::string hex;
                  for (std::size_t n = piece.size(); n > 0; n /= 16) hex.insert(hex.begin(), kHex[n % 16]);
                  return hex;
                }()});
    out.append(piece);
    out += "\r\n";
  };
  for (const std::size_t size : sizes) {
    if (body.empty()) break;
    if (size == 0) continue;
    chunk(body.substr(0, size));
    body.remove_prefix(std::min(size, body.size()));
  }
  if (!body.empty()) chunk(body);
  out += "0\r\n\r\n";
  return out;
}

// Whether a fault's bytes are built from the answer the box would have given.
bool needs_normal_answer(Fault::Kind kind) {
  return kind != Fault::Kind::status && kind != Fault::Kind::stall && kind != Fault::Kind::close_at_once;
}

// Reads one request: its head up to the blank line, then Content-Length bytes of body.
std::optional<RecordedRequest> read_request(Socket& socket, const std::atomic<bool>& stopping) {
  const auto deadline = Clock::now() + kRequestTime;
  std::string bytes;
  std::optional<std::size_t> head_end;
  std::size_t body_length = 0;
  RecordedRequest request;
  char buffer[16 * 1024];
  for (;;) {
    if (head_end && bytes.size() >= *head_end + 4 + body_length) break;
    if (stopping || Clock::now() > deadline || bytes.size() > kLargestRequest) return std::nullopt;
    if (!wait_readable(socket, kPoll)) continue;
    Result<std::size_t> got = receive_some(socket, buffer, sizeof buffer);
    if (!got || *got == 0) return std::nullopt;
    bytes.append(buffer, *got);
    if (head_end) continue;
    const std::size_t blank = bytes.find("\r\n\r\n");
    if (blank == std::string::npos) continue;
    head_end = blank;
    std::string_view head(bytes.data(), blank);
    const std::size_t line_end = std::min(head.find("\r\n"), head.size());
    const std::string_view line = head.substr(0, line_end);
    const std::size_t space1 = line.find(' ');
    const std::size_t space2 = line.find(' ', space1 == std::string_view::npos ? line.size() : space1 + 1);
    request.method = std::string(line.substr(0, space1));
    if (space1 != std::string_view::npos) request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
    head.remove_prefix(std::min(head.size(), line_end + 2));
    while (!head.empty()) {
      const std::size_t end = std::min(head.find("\r\n"), head.size());
      const std::string_view header = head.substr(0, end);
      head.remove_prefix(std::min(head.size(), end + 2));
      const std::size_t colon = header.find(':');
      if (colon == std::string_view::npos) continue;
      request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(trim(header.substr(colon + 1))));
    }
    if (const std::optional<std::string> length = request.header("content-length")) {
      body_length = std::min<std::size_t>(std::strtoull(length->c_str(), nullptr, 10), kLargestRequest);
    }
  }
  request.body = bytes.substr(*head_end + 4, body_length);
  request.raw = std::move(bytes);
  return request;
}

void send_quietly(Socket& socket, std::string_view bytes) {
  (void)send_all(socket, bytes);  // a client that left does not concern the box
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Names and fault helpers

std::string_view model_folder(BoxModel model) {
  switch (model) {
    case BoxModel::arcadyan_kvd21: return "arcadyan-kvd21";
    case BoxModel::sercomm_g4se: return "sercomm-g4se";
    case BoxModel::arcadyan_g4ar: return "arcadyan-g4ar";
    case BoxModel::arcadyan_g5ar: return "arcadyan-g5ar";
    case BoxModel::sagemcom_fast5688w: return "sagemcom-fast5688w";
  }
  return "";
}

std::optional<BoxModel> model_of_folder(std::string_view folder) {
  for (const BoxModel model : kAllBoxModels) {
    if (model_folder(model) == folder) return model;
  }
  return std::nullopt;
}

Fault Fault::answer(std::uint32_t status, std::string body) {
  Fault f;
  f.kind = Kind::status;
  f.status = status;
  f.body = std::move(body);
  return f;
}
Fault Fault::chunks(std::vector<std::size_t> sizes) {
  Fault f;
  f.kind = Kind::chunked;
  f.chunk_sizes = std::move(sizes);
  return f;
}
Fault Fault::broken_chunks(std::string size_line) {
  Fault f;
  f.kind = Kind::broken_chunk_size;
  f.size_line = std::move(size_line);
  return f;
}
Fault Fault::cut(std::size_t bytes) {
  Fault f;
  f.kind = Kind::cut_off;
  f.cut_at = bytes;
  return f;
}
Fault Fault::without_blank_line() {
  Fault f;
  f.kind = Kind::no_blank_line;
  return f;
}
Fault Fault::status_word(std::string word) {
  Fault f;
  f.kind = Kind::bad_status_word;
  f.size_line = std::move(word);
  return f;
}
Fault Fault::over_limit(std::size_t total_bytes) {
  Fault f;
  f.kind = Kind::oversized;
  f.total_bytes = total_bytes;
  return f;
}
Fault Fault::stall() {
  Fault f;
  f.kind = Kind::stall;
  return f;
}
Fault Fault::close_at_once() {
  Fault f;
  f.kind = Kind::close_at_once;
  return f;
}
Fault Fault::trickle(std::size_t bytes, std::chrono::milliseconds pause) {
  Fault f;
  f.kind = Kind::trickle;
  f.trickle_bytes = std::max<std::size_t>(1, bytes);
  f.pause = pause;
  return f;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  const std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == wanted) return value;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// The simulator

struct BoxSimulator::State {
  explicit State(BoxModel m) : model(m), answers(model_answers(m)), original_signal(*answers.gateway.get("signal")) {
    // Held in the order the box writes them, so what tests read back equals what is held.
    for (JsonValue* document : {&answers.gateway, &answers.clients, &answers.sim, &answers.wifi}) {
      *document = parse_json(box_json(*document)).value();
    }
    std::random_device device;
    random.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
  }

  const BoxModel model;
  mutable std::mutex mutex;  // guards everything below up to the server part
  ModelAnswers answers;
  const JsonValue original_signal;
  std::string password = "kestrin-test-password";
  int lockout_after = 0;
  int refused = 0;
  std::map<std::string, Clock::time_point> tokens;  // token -> end of its life
  std::uint32_t restart_status = 200;
  int restarts = 0;
  Scenario scenario;
  std::size_t step = 0;
  bool advance_on_get = false;
  struct FaultRule {
    Fault fault;
    std::string target;
    int left;  // 0: until cleared
  };
  std::vector<FaultRule> faults;
  std::vector<RecordedRequest> requests;
  std::mt19937_64 random;

  // The server. `address` and `listener` change only in start() and stop().
  std::string address;
  Socket listener;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Connection> connections;  // touched by the acceptor thread and stop() only

  void apply_step_locked() {
    if (scenario.empty()) return;
    const ScenarioStep& s = scenario[step];
    if (s.signal) answers.gateway.set("signal", signal_json(*s.signal, original_signal));
    if (s.clients) answers.clients = clients_json(*s.clients, answers.one_wifi_group);
  }

  void advance_locked() {
    if (scenario.empty()) return;
    step = (step + 1) % scenario.size();
    apply_step_locked();
  }

  std::optional<Fault> take_fault_locked(const std::string& target) {
    for (auto rule = faults.begin(); rule != faults.end(); ++rule) {
      if (!rule->target.empty() && rule->target != target) continue;
      Fault fault = rule->fault;
      if (rule->left > 0 && --rule->left == 0) faults.erase(rule);
      return fault;
    }
    return std::nullopt;
  }

  bool token_valid_locked(const RecordedRequest& request) {
    const std::optional<std::string> authorization = request.header("authorization");
    if (!authorization || !authorization->starts_with("Bearer ")) return false;
    const auto found = tokens.find(authorization->substr(7));
    return found != tokens.end() && Clock::now() < found->second;
  }

  std::string new_token_locked() {
    constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 2; ++i) {
      for (std::uint64_t bits = random(), n = 0; n < 16; ++n, bits >>= 4) token += kHex[bits & 0xF];
    }
    return token;
  }

  Answer sign_in_locked(const RecordedRequest& request) {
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

  Answer set_wifi_locked(const RecordedRequest& request) {
    Result<JsonValue> document = parse_json(request.body);
    if (!document || !document->is_object()) return error_answer(400, "Bad_Request", "Invalid request body");
    if (answers.needs_6ghz_radio && !document->get("6.0ghz")) {
      return error_answer(400, "Bad_Request", "Missing 6.0ghz configuration");
    }
    answers.wifi = std::move(document).value();
    return {200, ""};
  }

  // The answer of a box that behaves, with its effects (tokens, stored documents, steps).
  Answer answer_locked(const RecordedRequest& request) {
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
    tokens.clear();
    return {restart_status, ""};
  }

  void serve(Socket socket) {
    const std::optional<RecordedRequest> request = read_request(socket, stopping);
    if (!request) return;
    std::optional<Fault> fault;
    Answer answer;
    std::string server;
    {
      std::lock_guard lock(mutex);
      requests.push_back(*request);
      fault = take_fault_locked(request->target);
      if (!fault || needs_normal_answer(fault->kind)) answer = answer_locked(*request);
      server = answers.server;
    }
    if (!fault) {
      send_quietly(socket, answer_head(answer, server, false, answer.body.size()) + answer.body);
      return;
    }
    send_fault(socket, *fault, answer, server);
  }

  void send_fault(Socket& socket, const Fault& fault, Answer answer, const std::string& server) {
    const auto plain = [&] { return answer_head(answer, server, false, answer.body.size()) + answer.body; };
    switch (fault.kind) {
      case Fault::Kind::status: {
        Answer given{fault.status, fault.body};
        if (given.body.empty() && fault.status != 204) {
          given = error_answer(fault.status, "Error", std::string(reason_of(fault.status)));
        }
        send_quietly(socket, answer_head(given, server, false, given.body.size()) + given.body);
        return;
      }
      case Fault::Kind::chunked:
        send_quietly(socket, answer_head(answer, server, true, 0) + chunked_body(answer.body, fault.chunk_sizes));
        return;
      case Fault::Kind::broken_chunk_size:
        send_quietly(socket, answer_head(answer, server, true, 0) + fault.size_line + "\r\n" + answer.body +
                                 "\r\n0\r\n\r\n");
        return;
      case Fault::Kind::cut_off: send_quietly(socket, plain().substr(0, fault.cut_at)); return;
      case Fault::Kind::no_blank_line: {
        std::string head = answer_head(answer, server, false, answer.body.size());
        head.resize(head.size() - 2);
        send_quietly(socket, head + answer.body);
        return;
      }
      case Fault::Kind::bad_status_word:
        send_quietly(socket, answer_head(answer, server, false, answer.body.size(), fault.size_line) + answer.body);
        return;
      case Fault::Kind::oversized: {
        const std::size_t head_size = answer_head(answer, server, false, fault.total_bytes).size();
        if (fault.total_bytes > head_size + answer.body.size()) answer.body.resize(fault.total_bytes - head_size, ' ');
        send_quietly(socket, answer_head(answer, server, false, answer.body.size()) + answer.body);
        return;
      }
      case Fault::Kind::stall: {
        // Until the client gives up (its close reads as 0 bytes) or the simulator stops.
        char byte;
        while (!stopping) {
          if (!wait_readable(socket, kPoll)) continue;
          Result<std::size_t> got = receive_some(socket, &byte, 1);
          if (!got || *got == 0) return;
        }
        return;
      }
      case Fault::Kind::close_at_once: return;
      case Fault::Kind::trickle: {
        const std::string all = plain();
        std::string_view bytes = all;
        while (!bytes.empty() && !stopping) {
          const std::size_t n = std::min(fault.trickle_bytes, bytes.size());
          if (send_all(socket, bytes.substr(0, n))) return;
          bytes.remove_prefix(n);
          std::this_thread::sleep_for(fault.pause);
        }
        return;
      }
    }
  }

  void accept_loop() {
    while (!stopping) {
      // Threads of finished connections are joined as new ones come.
      connections.remove_if([](Connection& c) {
        if (!*c.done) return false;
        c.thread.join();
        return true;
      });
      if (!wait_readable(listener, kPoll)) continue;
      Result<Socket> socket = accept_tcp(listener);
      if (!socket) continue;
      auto done = std::make_shared<std::atomic<bool>>(false);
      connections.push_back(Connection{std::thread([this, done, s = std::move(socket).value()]() mutable {
                                         serve(std::move(s));
                                         *done = true;
                                       }),
                                       done});
    }
    for (Connection& c : connections) c.thread.join();
    connections.clear();
  }
};

BoxSimulator::BoxSimulator(BoxModel model) : state_(std::make_unique<State>(model)) {}

BoxSimulator::~BoxSimulator() { stop(); }

MaybeMessage BoxSimulator::start(const std::string& address) {
  stop();
  std::string chosen = address;
  Result<Socket> listener = Message{};
  // Without an address: a free one of our own, so that tests running side by side never
  // meet. With one: a few tries, since a listener closed just before (a restart of the
  // simulator) may hold the address for a moment (Wine closes sockets asynchronously).
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (address.empty()) {
      std::lock_guard lock(state_->mutex);
      const std::uint64_t r = state_->random();
      chosen = fill("127.{}.{}.{}", {decimal(64 + r % 64), decimal(r / 64 % 256), decimal(1 + r / 16384 % 254)});
    } else if (attempt > 0) {
      std::this_thread::sleep_for(25ms);
    }
    listener = listen_tcp(chosen, 80, 64);
    if (listener) break;
  }
  if (!listener) return fill("The box simulator couldn't listen on {} port 80 ({}).", {chosen, listener.message()});
  state_->address = chosen;
  state_->listener = std::move(listener).value();
  state_->stopping = false;
  state_->acceptor = std::thread([this] { state_->accept_loop(); });
  return std::nullopt;
}

void BoxSimulator::stop() {
  if (!state_->acceptor.joinable()) return;
  state_->stopping = true;
  state_->acceptor.join();
  state_->listener.close();
}

std::string BoxSimulator::address() const { return state_->address; }
BoxModel BoxSimulator::model() const { return state_->model; }

void BoxSimulator::set_password(const std::string& password) {
  std::lock_guard lock(state_->mutex);
  state_->password = password;
}

void BoxSimulator::set_lockout_after(int refused_sign_ins) {
  std::lock_guard lock(state_->mutex);
  state_->lockout_after = refused_sign_ins;
  state_->refused = 0;
}

void BoxSimulator::expire_tokens() {
  std::lock_guard lock(state_->mutex);
  state_->tokens.clear();  // forgotten is as stale as expired, and holds no memory
}

void BoxSimulator::set_signal(const SimSignal& signal) {
  std::lock_guard lock(state_->mutex);
  state_->answers.gateway.set("signal", signal_json(signal, state_->original_signal));
}

void BoxSimulator::set_clients(const std::vector<SimClient>& clients) {
  std::lock_guard lock(state_->mutex);
  state_->answers.clients = clients_json(clients, state_->answers.one_wifi_group);
}

JsonValue BoxSimulator::wifi_document() const {
  std::lock_guard lock(state_->mutex);
  return state_->answers.wifi;
}

void BoxSimulator::set_wifi_document(JsonValue document) {
  std::lock_guard lock(state_->mutex);
  state_->answers.wifi = std::move(document);
}

void BoxSimulator::set_restart_status(std::uint32_t status) {
  std::lock_guard lock(state_->mutex);
  state_->restart_status = status;
}

int BoxSimulator::restarts() const {
  std::lock_guard lock(state_->mutex);
  return state_->restarts;
}

void BoxSimulator::play(Scenario scenario, bool advance_on_get) {
  std::lock_guard lock(state_->mutex);
  state_->scenario = std::move(scenario);
  state_->step = 0;
  state_->advance_on_get = advance_on_get;
  state_->apply_step_locked();
}

void BoxSimulator::advance() {
  std::lock_guard lock(state_->mutex);
  state_->advance_locked();
}

std::size_t BoxSimulator::scenario_step() const {
  std::lock_guard lock(state_->mutex);
  return state_->step;
}

void BoxSimulator::add_fault(Fault fault, const std::string& target, int times) {
  std::lock_guard lock(state_->mutex);
  state_->faults.push_back({std::move(fault), target, std::max(0, times)});
}

void BoxSimulator::clear_faults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

std::vector<RecordedRequest> BoxSimulator::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

void BoxSimulator::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace kestrin
