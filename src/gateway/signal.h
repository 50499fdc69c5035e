#pragma once
// The box's cellular signal, read from its gateway status (no sign-in needed).

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "gateway/http.h"

namespace kestrin {

// One technology's figures as the box gave them; all empty when the box has none of it. A
// figure no box could measure (infinite, out of range) is unknown, so left empty.
struct SignalFigures {
  std::optional<double> bars;  // 0 to 5: more than 5 counts as 5
  std::optional<double> rsrp;
  std::optional<double> sinr;
  std::optional<double> rsrq;
  std::string band;   // the band names joined by " and ", as in the line
  std::string tower;  // the tower's identifier, as in the line
  friend bool operator==(const SignalFigures&, const SignalFigures&) = default;
};

struct SignalReading {
  // After a good answer the 5G line then the 4G line; after a failure the single line
  // "T-Mobile signal: couldn't be read from your box."
  std::vector<std::string> lines;
  std::optional<bool> has_5g;  // unknown after a failure
  std::optional<bool> has_4g;
  // Seconds the box has been up ("time.upTime" of the same answer), when it says.
  std::optional<double> up_time{};
  // The figures the lines are made of, for the signal history.
  SignalFigures figures_5g = {};
  SignalFigures figures_4g = {};
  // The answer had a "signal" object: only then does "none" for both mean the box has lost
  // them (an odd answer without one says nothing about the signal).
  bool signal_object = false;
  // Two readings are equal when they tell the same: the lines hold every figure.
  friend bool operator==(const SignalReading& a, const SignalReading& b) {
    return a.lines == b.lines && a.has_5g == b.has_5g && a.has_4g == b.has_4g &&
           a.up_time == b.up_time;
  }
};

// What a box can measure; anything outside is a broken answer, not a signal.
enum class SignalFigure { bars, rsrp, rsrq, sinr, rssi };
struct FigureBounds {
  double low;
  double high;
};
FigureBounds figure_bounds(SignalFigure figure);

// The figure when it is finite and within the bounds; a "-0" from the box is a zero, not a
// figure of its own. Inline, with the bounds asked for once, for passes over many checks.
inline std::optional<double> within_bounds(std::optional<double> value,
                                           const FigureBounds& bounds) {
  if (!value || !std::isfinite(*value) || *value < bounds.low || *value > bounds.high)
    return std::nullopt;
  return *value + 0.0;
}

// The figure when it is finite and within its bounds.
std::optional<double> plausible(SignalFigure figure, std::optional<double> value);

// One GET of "/TMI/v1/gateway?get=all" at the box's address. Never fails as such: any
// failure gives the failure reading.
SignalReading read_signal(const std::string& address);

// Judges the box's answer to that GET.
SignalReading signal_from_answer(const Result<HttpReply>& answer);

}  // namespace kestrin
