#include "watch/check_cycle.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "gateway/box_gate.h"
#include "gateway/sign_in.h"
#include "platform/thread.h"

namespace kestrin {

CheckResult run_check(const CheckRequest& request) {
  CheckResult result;
  // The check's own read decides whether the password may go: a box that answers again
  // is used at once, and anything else at the address gets nothing more.
  const GatewayRead gateway = read_gateway(request.address);
  result.signal = signal_from_answer(gateway.exchange.reply);
  // A box that does not answer says nothing of the internet behind it: nothing is asked.
  std::optional<ProbeRound> probes;
  if (result.signal.has_5g && !request.probes.empty())
    probes.emplace(request.probes, request.probe_limits);
  if (gateway.refusal) {
    result.devices = Message{*gateway.refusal};
  } else if (request.sign_in) {
    result.devices = read_devices(BoxAccess{request.address, request.password, request.tokens});
  } else {
    result.devices =
        Message{std::string(request.sign_in_locked ? kSignInLocked : kPasswordRefused)};
  }
  if (probes) result.internet = internet_state(probes->verdicts());
  result.time = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  return result;
}

bool password_refused(const CheckResult& result) {
  return !result.devices && (result.devices.message() == kPasswordRefused ||
                             result.devices.message() == kSignInLocked);
}

bool sign_in_locked(const CheckResult& result) {
  return !result.devices && result.devices.message() == kSignInLocked;
}

bool start_check_worker(CheckRequest request, std::shared_ptr<ResultSlot> slot,
                        std::function<void()> finished) {
  try {
    std::thread([request = std::move(request), slot = std::move(slot),
                 finished = std::move(finished)] {
      slot->put(run_check(request));
      // The request, with its password, is wiped when the thread's copy of it goes.
      finished();  // after the slot's lock is released, so the other side never waits on us
      release_unused_stack();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;  // the system could not start a thread (out of resources)
  }
}

}  // namespace kestrin
