#include "autorestart/offline_restart.h"

#include "base/text.h"

namespace kestrin {

RestartDecision decide_offline_restart(OfflineRestartMemory& memory, const Moment& now,
                                       const Settings& settings,
                                       std::span<const std::int64_t> restarts,
                                       const SignalReading& reading, InternetState internet,
                                       const RestartSituation& situation) {
  RestartDecision decision;
  if (!settings.internet_check || !settings.restart_after_offline) {
    memory = {};
    return decision;
  }
  switch (internet) {
    case InternetState::unknown:
      return decision;  // nothing was asked: says nothing of the internet
    case InternetState::up:
      memory = {};
      return decision;
    case InternetState::out:
      break;
  }
  // A clock set back would hold the restart back for that long: the count starts afresh.
  if (!memory.out_since || now.utc < *memory.out_since) memory.out_since = now.utc;
  const std::int64_t minutes = *settings.restart_after_offline;
  if (now.utc - *memory.out_since < minutes * 60) return decision;
  decision.cause = RestartCause::internet_out;
  decision.why = fill("internet out for {} minutes", {decimal(minutes)});
  decision.held_by = restart_guard(now, restarts, reading, situation);
  return decision;
}

void note_offline_restart_request(OfflineRestartMemory& memory) { memory = {}; }

}  // namespace kestrin
