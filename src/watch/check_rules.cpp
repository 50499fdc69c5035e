#include "watch/check_rules.h"

#include <utility>

namespace kestrin {
namespace {

bool user_asked(CheckTrigger trigger) {
  return trigger == CheckTrigger::check_now || trigger == CheckTrigger::new_password;
}

}  // namespace

std::optional<CheckRequest> begin_check(WatchState& state, CheckTrigger trigger,
                                        SecretText password,
                                        std::shared_ptr<TokenKeeper> tokens) {
  if (user_asked(trigger)) {
    // The user stored a password or wants to try again: sign in once more. A refusal of
    // a check still running speaks for the old password and no longer counts.
    state.sign_in_refused = false;
    state.check_signs_in = false;
  }
  if (state.checking) return std::nullopt;
  state.checking = true;
  state.check_signs_in = !state.sign_in_refused;
  CheckRequest request{state.settings.router, std::move(password), state.check_signs_in,
                       state.sign_in_locked, std::move(tokens)};
  if (state.settings.internet_check)
    request.probes = probe_list(state.settings.internet_probes).probes;
  return request;
}

void abandon_check(WatchState& state) {
  // Nothing will ever take a result out: without this, no check would start again.
  state.checking = false;
  state.check_signs_in = false;
}

CheckOutcome finish_check(WatchState& state, CheckResult result, std::string_view clock) {
  // Only a check that signed in learns anything about the stored password.
  if (state.check_signs_in) {
    state.sign_in_refused = password_refused(result);
    state.sign_in_locked = sign_in_locked(result);
  }
  state.check_signs_in = false;
  return apply_check_result(state, std::move(result), clock);
}

}  // namespace kestrin
