#pragma once
// Restarting the box by itself after a long internet outage: the box answers and has signal,
// but the internet check's probes have not answered for the set minutes. Decided from plain
// values like the other causes, held back by the same guards, told with the same texts.

#include <cstdint>
#include <span>

#include "autorestart/auto_restart.h"
#include "internet/internet_rules.h"

namespace kestrin {

// Kept between checks (in memory only).
struct OfflineRestartMemory {
  Outage internet;  // on the steady clock, like the loss of signal
};

// Takes one finished check: follows the outage over the checks that asked the probes (an
// unknown one, or one of a box without 5G and 4G, neither counts nor ends it; a gap longer
// than the set minutes starts it afresh), then says whether a restart is due, "internet out
// for {N} minutes" with the set minutes, and which guard holds it back. Never due while the
// internet check or `restart_after_offline` is off (the count starts afresh then).
RestartDecision decide_offline_restart(OfflineRestartMemory& memory, const Moment& now,
                                       const Settings& settings, std::span<const Moment> restarts,
                                       const SignalReading& reading, InternetState internet,
                                       const RestartSituation& situation);

// After the restart request, sent or not: the outage is counted afresh, so a request the box
// refused is not asked again at every check.
void note_offline_restart_request(OfflineRestartMemory& memory);

}  // namespace kestrin
