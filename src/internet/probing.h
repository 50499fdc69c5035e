#pragma once
// Asking the probes: every probe at once, each on a thread of its own with its own time
// limit, so that a probe that stalls holds up neither the others nor the check for longer
// than that limit. Straight to the address (no proxy), no cookie, nothing kept between
// rounds.
//
//   ProbeRound round(probe_list(settings.internet_probes).probes);   // the threads start
//   ... the rest of the check ...
//   const std::vector<bool> passed = round.verdicts();             // at most 5 s after the start

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/result.h"
#include "gateway/http.h"
#include "internet/probe.h"

namespace kestrin {

struct ProbeLimits {
  // From the start of the round to the last byte of an answer; a probe not done by then fails.
  std::chrono::milliseconds time{5000};
  // The answer is read no further: a probe is judged on the beginning of its body.
  std::size_t largest_answer = 64 * 1024;
};
inline constexpr ProbeLimits kProbeLimits{};

// One probe asked on the calling thread: its answer, or why there is none. Blocks for the
// name lookup and then at most until `deadline`.
Result<HttpReply> ask_probe(const InternetProbe& probe,
                            std::chrono::steady_clock::time_point deadline,
                            std::size_t largest_answer);

class ProbeRound {
 public:
  // Starts one detached thread per probe. No probes: nothing starts, and no verdicts come.
  explicit ProbeRound(std::vector<InternetProbe> probes, const ProbeLimits& limits = kProbeLimits);
  // Waits until every probe has its verdict or the round's time is up; a probe without one
  // then has failed (its thread ends by itself later and its verdict is dropped). In the
  // probes' order.
  std::vector<bool> verdicts();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace kestrin
