#include "autorestart/offline_restart.h"

#include "base/text.h"

namespace kestrin {

RestartDecision decide_offline_restart(OfflineRestartMemory& memory, const Moment& now,
                                       const Settings& settings, std::span<const Moment> restarts,
                                       const SignalReading& reading, InternetState internet,
                                       const RestartSituation& situation) {
  RestartDecision decision;
  if (!settings.internet_check || !settings.restart_after_offline) {
    memory = {};
    return decision;
  }
  const std::int64_t seconds = static_cast<std::int64_t>(*settings.restart_after_offline) * 60;
  // A box without any signal has no internet to give: the lost signal has its own restart,
  // and such a check neither counts nor ends an outage of the internet.
  const bool no_signal = signal_observation(reading) == Observation::out;
  const Observation observation =
      internet == InternetState::unknown || (internet == InternetState::out && no_signal)
          ? Observation::unknown
      : internet == InternetState::out ? Observation::out
                                       : Observation::fine;
  observe_outage(memory.internet, observation, now.tick,
                 longest_outage_gap(*settings.restart_after_offline, settings));
  if (observation != Observation::out || !outage_lasted(memory.internet, now.tick, seconds))
    return decision;
  decision.cause = RestartCause::internet_out;
  decision.why = fill("internet out for {} minutes", {decimal(*settings.restart_after_offline)});
  decision.held_by = restart_guard(now, restarts, reading, situation);
  return decision;
}

void note_offline_restart_request(OfflineRestartMemory& memory) { memory = {}; }

}  // namespace kestrin
