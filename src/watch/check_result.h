#pragma once
// The outcome of one check, and the slot that hands it from the check's worker thread to
// the user interface thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/hand_over.h"
#include "base/result.h"
#include "gateway/devices.h"
#include "gateway/signal.h"
#include "internet/internet_rules.h"

namespace kestrin {

struct CheckResult {
  SignalReading signal;  // always there; a failed reading says so itself
  Result<std::vector<BoxDevice>> devices = Message{};  // the list, or why there is none
  InternetState internet = InternetState::unknown;     // what the probes said
  std::int64_t time = 0;  // when the check was made, seconds since 1970 UTC
};

// Holds nothing or one finished CheckResult. Shared by the App and the worker.
using ResultSlot = HandOver<CheckResult>;

}  // namespace kestrin
