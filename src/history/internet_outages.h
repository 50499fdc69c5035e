#pragma once
// The internet outages the history holds, for the history window: the spans to mark on its
// charts and the line of its summary.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/history_file.h"

namespace kestrin {

// From the first check that found the internet out to the first that found it up again (or,
// for an outage still going at the end or broken off by a pause in the checks, the last that
// found it out, or by a check made with the internet check off); checks that did not ask
// because the box did not answer neither end nor count. The entries are sorted by time.
struct OutageSpan {
  std::int64_t from = 0;  // seconds since 1970 UTC
  std::int64_t to = 0;
  friend bool operator==(const OutageSpan&, const OutageSpan&) = default;
};
std::vector<OutageSpan> internet_outages(std::span<const HistoryEntry> entries);

// Whether the check was made with the internet check off: the box answered, and nothing was
// asked (lines written before the internet check existed read the same).
bool internet_check_off(const HistoryEntry& entry);

// Whether the check asked the probes (the internet check was on and the box answered).
inline bool asked_probes(const HistoryEntry& entry) {
  return entry.internet != InternetState::unknown;
}
// Whether a check of the entries asked the probes.
bool internet_asked(std::span<const HistoryEntry> entries);

// "Internet: out 3 times, 47 minutes in all." (the whole minutes of them all, at least 1),
// "Internet: never out."; nothing when no check of the entries asked the probes.
std::optional<std::string> internet_summary(std::span<const HistoryEntry> entries);

}  // namespace kestrin
