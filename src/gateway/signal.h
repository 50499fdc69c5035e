#pragma once
// The box's cellular signal, read from its gateway status (no sign-in needed).

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "gateway/http.h"

namespace kestrin {

struct SignalReading {
  // After a good answer the 5G line then the 4G line; after a failure the single line
  // "T-Mobile signal: couldn't be read from your box."
  std::vector<std::string> lines;
  std::optional<bool> has_5g;  // unknown after a failure
  std::optional<bool> has_4g;
  // Seconds the box has been up ("time.upTime" of the same answer), when it says.
  std::optional<double> up_time{};
  friend bool operator==(const SignalReading&, const SignalReading&) = default;
};

// One GET of "/TMI/v1/gateway?get=all" at the box's address. Never fails as such: any
// failure gives the failure reading.
SignalReading read_signal(const std::string& address);

// Judges the box's answer to that GET.
SignalReading signal_from_answer(const Result<HttpReply>& answer);

}  // namespace kestrin
