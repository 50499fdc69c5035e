#pragma once
// The user interface thread's rules for checks: when one starts, whether it signs in, and
// taking its result into the watch state. The main window plays them with its timer and
// buttons; the soak plays them the same way, thousands of times.
//
//   std::optional<CheckRequest> request = begin_check(state, trigger, password);
//   (nothing: a check runs already; else start the worker, abandon_check if it cannot)
//   ... the worker's notice ...
//   CheckOutcome outcome = finish_check(state, std::move(result), clock_text());

#include <memory>
#include <optional>
#include <string_view>

#include "base/secret_text.h"
#include "watch/change_detection.h"
#include "watch/check_cycle.h"
#include "watch/watch_state.h"

namespace kestrin {

// Who asks for a check. After the box refused the stored password, only the user's own
// requests sign in again (boxes lock their admin sign-in after repeated refusals); the
// timer's checks read the signal alone meanwhile.
enum class CheckTrigger {
  timer,         // every tick of timer 1
  start_up,      // once, when a password is stored
  check_now,     // the Check now button
  new_password,  // the password dialog stored a password
};

// With the stored password (not empty): marks a check as running and gives what its
// worker needs, or nothing while another check runs (the request is dropped). `tokens`
// keeps the sign-in between checks; without it every check signs in.
std::optional<CheckRequest> begin_check(WatchState& state, CheckTrigger trigger,
                                        SecretText password,
                                        std::shared_ptr<TokenKeeper> tokens = nullptr);

// The worker of the begun check could not be started: no result will ever come.
void abandon_check(WatchState& state);

// Takes a finished check's result: what it says about the stored password, then the
// changes it brings (apply_check_result).
CheckOutcome finish_check(WatchState& state, CheckResult result, std::string_view clock);

}  // namespace kestrin
