#pragma once
// A stand-in for the T-Mobile box: its local HTTP API on port 80 (or 8080) of a loopback address,
// answering like a chosen real model (from the answers in tests/box-samples), for tests
// and demonstrations. It serves on threads of its own; every member may be called from any
// thread while it runs.
//
//   BoxSimulator box(BoxModel::sercomm_g4se);
//   if (MaybeMessage failed = box.start()) ...;      // a free 127.x.y.z, port 80
//   read_signal(box.address());                        // the program talks to it
//   box.add_fault(Fault::stall(), "/TMI/v1/gateway?get=all");
//   box.requests();                                    // what it received, byte for byte
//
// What it serves (tokens come from the sign-in, JWT-like and with an "expiration" like the
// boxes', last 900 s of the simulator's clock, and are asked for where the box asks for
// them; a missing, unknown or expired one gets 401 with the boxes' AuthorizationError):
//   POST /TMI/v1/auth/login                        password check, token or 401
//   GET  /TMI/v1/gateway?get=all                   device and signal (no token)
//   GET  /TMI/v1/gateway?get=signal                signal only (no token)
//   GET  /TMI/v1/network/telemetry?get=clients     the client groups of the model
//   GET  /TMI/v1/network/telemetry?get=sim         the SIM card
//   GET  /TMI/v1/network/configuration/v2?get=ap   the Wi-Fi document last stored
//   POST /TMI/v1/network/configuration/v2?set=ap   stores a Wi-Fi document (400 if not JSON)
//   POST /TMI/v1/gateway/reset?set=reboot          restarts: 200 (or 204), tokens forgotten,
//                                                  "time.upTime" back to 0
// Answers carry Content-Length and pretty-printed JSON with sorted keys; errors are
// {"result":{"error","message","statusCode"}} with the status equal to statusCode.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace kestrin {

// One per folder of tests/box-samples. Where a folder lacks an answer, the model answers in
// the shape of the KVD21 and G4SE answers with the model's known differences: the G4AR has
// no 4G block and a lighttpd server; the G5AR lists 2.4 and 5 GHz clients in a "wifi" group
// and 6 GHz clients in a "6.0ghz" group, has a 6 GHz radio and refuses a Wi-Fi document
// without one; the FAST 5688W sends empty bands.
enum class BoxModel { arcadyan_kvd21, sercomm_g4se, arcadyan_g4ar, arcadyan_g5ar, sagemcom_fast5688w };
inline constexpr BoxModel kAllBoxModels[] = {BoxModel::arcadyan_kvd21, BoxModel::sercomm_g4se,
                                             BoxModel::arcadyan_g4ar, BoxModel::arcadyan_g5ar,
                                             BoxModel::sagemcom_fast5688w};
std::string_view model_folder(BoxModel model);  // "sercomm-g4se"
std::optional<BoxModel> model_of_folder(std::string_view folder);

// One cellular signal as the box reports it.
struct SimCell {
  double bars = 4;
  double rsrp = -95;
  double sinr = 12;
  double rsrq = -10;
  std::vector<std::string> bands;
  double tower = 0;  // gNBID for 5G, eNBID for 4G
};
// Without a cell the box leaves its block out, as real boxes do when a signal is lost.
struct SimSignal {
  std::optional<SimCell> five_g;
  std::optional<SimCell> four_g;
};

enum class SimBand { ghz_2_4, ghz_5, ghz_6, wired };
struct SimClient {
  std::string mac;
  std::string name;
  std::string ipv4;
  std::optional<int> signal;  // dBm; wired clients have none
  SimBand band = SimBand::ghz_5;
  bool connected = true;
};

// A timeline: each step sets the signal and/or the client list (what it leaves out stays).
struct ScenarioStep {
  std::string what;  // for people watching the demonstration
  std::optional<SimSignal> signal;
  std::optional<std::vector<SimClient>> clients;
};
using Scenario = std::vector<ScenarioStep>;

// Every kind of change a watcher warns about, one per step: bars changing, 5G lost and
// back, 4G lost and back, a device getting weak and recovering, dropping off and coming
// back, a new device; the last step leads back to the first.
Scenario lively_scenario();

// A misbehaviour, served in place of the normal answer.
struct Fault {
  enum class Kind {
    status,             // `status` with `body` (an error body of that status when empty)
    chunked,            // the normal answer in chunks of `chunk_sizes` (the rest in one)
    broken_chunk_size,  // chunked, but the first size line is `size_line`
    cut_off,            // the first `cut_at` bytes of the normal answer, then the close
    no_blank_line,      // head and body without the blank line between them
    bad_status_word,    // the normal answer with `size_line` as its status word ("2x0")
    oversized,          // the normal answer padded with blanks to `total_bytes`
    stall,              // reads the request and never answers (until the client leaves)
    close_at_once,      // reads the request and closes without a byte of answer
    apply_then_close,   // does what the request asks, then closes without a byte of answer
    trickle,            // the normal answer `trickle_bytes` at a time, `pause` between
  };
  Kind kind = Kind::status;
  std::uint32_t status = 500;
  std::string body;
  std::vector<std::size_t> chunk_sizes;
  std::string size_line;
  std::size_t cut_at = 0;
  std::size_t total_bytes = 6'000'000;
  std::size_t trickle_bytes = 1;
  std::chrono::milliseconds pause{5};
  std::chrono::milliseconds delay{0};  // status: how long the box thinks before it answers

  static Fault answer(std::uint32_t status, std::string body = {});
  // The same answer after `delay` (a box slow to refuse).
  static Fault answer_after(std::chrono::milliseconds delay, std::uint32_t status,
                            std::string body = {});
  static Fault chunks(std::vector<std::size_t> sizes);
  static Fault broken_chunks(std::string size_line);
  static Fault cut(std::size_t bytes);
  static Fault without_blank_line();
  static Fault status_word(std::string word);
  static Fault over_limit(std::size_t total_bytes = 6'000'000);
  static Fault stall();
  static Fault close_at_once();
  static Fault apply_then_close();
  static Fault trickle(std::size_t bytes, std::chrono::milliseconds pause);
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::string body;
  std::string raw;  // every byte received
  // The first header of that name (any letter case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

class BoxSimulator {
 public:
  explicit BoxSimulator(BoxModel model = BoxModel::arcadyan_kvd21);
  ~BoxSimulator();  // stops
  BoxSimulator(const BoxSimulator&) = delete;
  BoxSimulator& operator=(const BoxSimulator&) = delete;

  // Listens on `port` of `address`, or with none of a free address it picks at random in
  // 127.64.0.0/10. Nothing or why it could not. A box serving on 8080 only (newer firmware)
  // refuses connections on port 80, as nothing listens there.
  MaybeMessage start(const std::string& address = "", std::uint16_t port = 80);
  // Ends every connection (a stalled one too) and joins the threads.
  void stop();
  std::string address() const;
  std::uint16_t port() const;
  BoxModel model() const;

  // Sign-in. The default password is "kestrin-test-password".
  void set_password(const std::string& password);
  // Every sign-in hands out this token (a marker a test looks for) instead of a new JWT;
  // the answer's Date header then tells its lifetime. Empty: new JWTs again.
  void set_fixed_token(const std::string& token);
  // After this many refused sign-ins every sign-in gets the lock-out answer (200 with a
  // "result" saying "too many incorrect attempts"); 0 turns the lock-out off.
  void set_lockout_after(int refused_sign_ins);
  void expire_tokens();  // every token handed out so far goes stale
  // Moves the simulator's clock on (token lifetimes, "expiration", the busy time).
  void advance_clock(std::chrono::seconds by);
  // After a Wi-Fi save or a restart, "get=ap" answers 408 "WiFi driver is busy" for this
  // long on the simulator's clock (0, the default: never).
  void set_busy_after_change(std::chrono::seconds busy);

  // What the box reports. The signal and clients start as the model's sample answers.
  void set_signal(const SimSignal& signal);
  void set_clients(const std::vector<SimClient>& clients);
  JsonValue wifi_document() const;
  void set_wifi_document(JsonValue document);
  void set_restart_status(std::uint32_t status);  // 200 (the default) or 204
  int restarts() const;
  // The box's clock moves only when told: "time.upTime" of the gateway answer grows by
  // this much. A box that ignores restart requests keeps counting through them.
  void pass_time(std::chrono::seconds time);
  void set_restart_ignored(bool ignored);
  std::optional<double> up_time() const;

  // Plays a scenario from its first step. With `advance_on_get` each GET of
  // "/TMI/v1/gateway?get=all" moves on one step after its answer; advance() always does.
  void play(Scenario scenario, bool advance_on_get);
  void advance();
  std::size_t scenario_step() const;  // the step shown now

  // Serves the fault for the next `times` requests (0: until cleared) to `target` (empty:
  // any request). The earliest fault added that matches wins.
  void add_fault(Fault fault, const std::string& target = "", int times = 1);
  void clear_faults();

  std::vector<RecordedRequest> requests() const;
  void clear_requests();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrin
