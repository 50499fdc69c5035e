#include "history/internet_outages.h"

#include <algorithm>

#include "base/text.h"

namespace kestrin {

std::vector<OutageSpan> internet_outages(std::span<const HistoryEntry> entries) {
  std::vector<OutageSpan> spans;
  bool open = false;
  for (const HistoryEntry& entry : entries) {
    if (entry.internet == InternetState::out) {
      if (!open) spans.push_back({entry.time, entry.time});
      spans.back().to = std::max(spans.back().to, entry.time);
      open = true;
    } else if (entry.internet == InternetState::up && open) {
      spans.back().to = std::max(spans.back().to, entry.time);
      open = false;
    }
  }
  return spans;
}

std::optional<std::string> internet_summary(std::span<const HistoryEntry> entries) {
  if (std::none_of(entries.begin(), entries.end(),
                   [](const HistoryEntry& e) { return e.internet != InternetState::unknown; }))
    return std::nullopt;
  const std::vector<OutageSpan> spans = internet_outages(entries);
  if (spans.empty()) return "Internet: never out.";
  std::int64_t minutes = 0;
  for (const OutageSpan& span : spans)
    minutes += std::max<std::int64_t>(1, (span.to - span.from) / 60);
  return fill("Internet: out {}, {} in all.",
              {spans.size() == 1 ? std::string("1 time") : decimal(spans.size()) + " times",
               minutes_text(minutes)});
}

}  // namespace kestrin
