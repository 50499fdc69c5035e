#include "history/internet_outages.h"

#include <algorithm>

#include "base/text.h"
#include "history/history_view.h"

namespace kestrin {

std::vector<OutageSpan> internet_outages(std::span<const HistoryEntry> entries) {
  std::vector<OutageSpan> spans;
  const std::int64_t gap = gap_after(entries);
  bool open = false;
  const HistoryEntry* last = nullptr;
  for (const HistoryEntry& entry : entries) {
    // A pause in the checks (the program closed, the PC asleep) or a clock set back ends an
    // outage at the last check that found it: nobody knows what the internet did meanwhile.
    if (last && (entry.time < last->time ||
                 static_cast<std::uint64_t>(entry.time) - static_cast<std::uint64_t>(last->time) >
                     static_cast<std::uint64_t>(gap)))
      open = false;
    // So does the internet check turned off: a box not answering may come with the outage,
    // but nothing was asked of an answering one for as long as the check stayed off.
    if (internet_check_off(entry)) open = false;
    last = &entry;
    if (entry.internet == InternetState::out) {
      if (!open) spans.push_back({entry.time, entry.time});
      spans.back().to = entry.time;
      open = true;
    } else if (entry.internet == InternetState::up && open) {
      spans.back().to = entry.time;
      open = false;
    }
  }
  return spans;
}

bool internet_check_off(const HistoryEntry& entry) {
  // The probes go out at every check whose box gave its signal, while the check is on.
  return !asked_probes(entry) && entry.g5.known();
}

bool internet_asked(std::span<const HistoryEntry> entries) {
  return std::any_of(entries.begin(), entries.end(), asked_probes);
}

std::optional<std::string> internet_summary(std::span<const HistoryEntry> entries) {
  if (!internet_asked(entries)) return std::nullopt;
  const std::vector<OutageSpan> spans = internet_outages(entries);
  if (spans.empty()) return "Internet: never out.";
  // The whole minutes of all of them together: a minute each would add up to more than the
  // time itself when the internet came and went at every check.
  std::int64_t seconds = 0;
  for (const OutageSpan& span : spans) seconds += span.to - span.from;
  return fill("Internet: out {}, {} in all.",
              {spans.size() == 1 ? std::string("1 time") : decimal(spans.size()) + " times",
               minutes_text(std::max<std::int64_t>(1, seconds / 60))});
}

}  // namespace kestrin
