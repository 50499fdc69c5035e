#pragma once
// The worker side of a check: what one check asks the box, and the detached thread that
// does it so the user interface never waits for the network.

#include <functional>
#include <memory>
#include <string>

#include "base/secret_text.h"
#include "gateway/token_keeper.h"
#include "internet/probing.h"
#include "watch/check_result.h"

namespace kestrin {

// Copies of what the worker needs; it shares nothing else with the user interface thread.
struct CheckRequest {
  std::string address;  // the router setting when the check started
  SecretText password;  // as stored when the check started; wiped with the request
  // False after the box refused the password: boxes lock their admin sign-in after
  // repeated refusals, so timer checks then read the signal only and repeat the refusal.
  bool sign_in = true;
  // Without a sign-in: the refusal was the box's lock-out, so that is what is repeated.
  bool sign_in_locked = false;
  // The token kept between checks (shared with the box settings dialog); without one each
  // check signs in.
  std::shared_ptr<TokenKeeper> tokens = nullptr;
  // The internet check's probes; none when it is off (nothing is sent beyond the box then).
  std::vector<InternetProbe> probes = {};
  ProbeLimits probe_limits = kProbeLimits;
};

// The gateway status (the signal, and whether the box is the user's), then, only when it is,
// the device list signed in: two exchanges while a token is kept, three with a sign-in. When
// the box answered the status and there are probes, they are asked meanwhile, all at once,
// and waited for at the end (at most their time limit from when they started).
CheckResult run_check(const CheckRequest& request);

// Whether the check's device half is the box refusing the password, or having locked its
// sign-in after refusals.
bool password_refused(const CheckResult& result);
bool sign_in_locked(const CheckResult& result);

// Runs run_check on a new detached thread, puts its result into the slot and then calls
// `finished` (on the worker thread; it must not block). Gives false when no thread could
// be started; nothing was put into the slot then.
bool start_check_worker(CheckRequest request, std::shared_ptr<ResultSlot> slot,
                        std::function<void()> finished);

}  // namespace kestrin
