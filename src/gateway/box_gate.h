#pragma once
// Which box the router password goes to. A sign-in (or a request with a token) is sent
// only when the latest gateway status read without sign-in from the router address in this
// run, at most 5 minutes old, was a T-Mobile box's (200, a JSON object with a "device" and
// a "signal" object) and that box is the one the password was last accepted by. Something
// else answering at the address (a hotel's router at 192.168.12.1) never sees the password.
// Process-wide, like the port memory: every member may be called from any thread.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "gateway/http.h"

namespace kestrin {

inline constexpr std::string_view kGatewayPath = "/TMI/v1/gateway?get=all";

// What one read of the gateway status found.
struct BoxSeen {
  bool reached = false;          // an answer came
  bool is_box = false;           // and it was a T-Mobile box's
  std::string identity;          // "device.serial", else "device.macId"; empty when it sent neither
  std::string model;             // "device.model"
  std::string failure;           // without an answer: the exchange's message
  bool not_found_on_80 = false;  // port 80 answered 404
};

// Judges the answer to one GET of the gateway status.
BoxSeen box_seen(const Exchange& read);

class BoxGate {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::minutes kFreshFor{5};

  explicit BoxGate(Clock now = [] { return std::chrono::steady_clock::now(); });

  // Remembers what a read at `address` found; gives nothing when the password may go
  // there, else the message for the user.
  MaybeMessage saw(const std::string& address, const BoxSeen& seen);
  // The same for the latest read at `address`, or nothing known when there is no read of
  // the last 5 minutes (read the gateway then).
  std::optional<MaybeMessage> verdict(const std::string& address);

  // The box the password was last accepted by (the `box_id` setting); empty: any box, and
  // the next that accepts the password is remembered. Until this is called the gate asks
  // for no particular box and remembers none (a test of the gateway alone).
  void expect_box(std::string identity);
  std::string expected_box();
  // The password was stored anew: the next box that accepts it is the user's box.
  void accept_new_box();
  // A sign-in at `address` was accepted: the box read there last is the user's box.
  void signed_in(const std::string& address);

 private:
  MaybeMessage judge_locked(const std::string& address, const BoxSeen& seen) const;

  const Clock now_;
  std::mutex mutex_;
  bool knows_boxes_ = false;  // expect_box was called
  std::string expected_;
  std::string address_;  // of the latest read; empty: none
  BoxSeen seen_;
  std::chrono::steady_clock::time_point seen_at_{};
};

// The one gate of the program.
BoxGate& box_gate();

// One GET of the gateway status (no sign-in), judged by the gate: the exchange and whether
// the password may go to `address` (nothing) or why not.
struct GatewayRead {
  Exchange exchange;
  MaybeMessage refusal;
};
GatewayRead read_gateway(const std::string& address);

// Nothing when the password may go to `address` now, judging by the latest read of the
// last 5 minutes or, without one, by a read made now; else the message for the user.
MaybeMessage may_send_password(const std::string& address);

}  // namespace kestrin
