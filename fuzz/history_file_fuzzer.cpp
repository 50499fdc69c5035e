// The history file as the program finds it: whatever the bytes, reading gives entries in
// time order whose texts are UTF-8; each entry written again reads back as itself, and from
// the second write on the line stays the same; the summary, the charts and the readings take them
// all.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/unicode.h"
#include "fuzz_support.h"
#include "history/history_file.h"
#include "history/history_view.h"

using namespace kestrin;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<HistoryEntry> entries = parse_history(text);
  // Read in pieces (as a file is, in blocks), the lines cut anywhere: the same entries.
  HistoryReader reader;
  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  reader.add(text.substr(0, cut / 2));
  reader.add(text.substr(cut / 2, cut - cut / 2));
  reader.add(text.substr(cut));
  require(reader.finish() == entries, "the text read in pieces gives other entries");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HistoryEntry& entry = entries[i];
    require(i == 0 || entries[i - 1].time <= entry.time, "entries out of time order");
    for (const std::string& warning : entry.warnings)
      require(is_valid_utf8(warning), "a warning not UTF-8", warning);
    require(is_valid_utf8(entry.failure) && is_valid_utf8(entry.g5.band) &&
                is_valid_utf8(entry.g4.tower),
            "a text not UTF-8");
    const std::string line = history_line(entry);
    require(line.ends_with('\n') && line.find('\n') == line.size() - 1,
            "a line with a line break inside", line);
    const std::optional<HistoryEntry> back =
        parse_history_line(std::string_view(line).substr(0, line.size() - 1));
    require(back.has_value(), "a written line does not read back", line);
    // A text that began with a line break is marked as a formula would be, and reads back
    // beginning with a space, which needs no mark: from the second writing on, a line stays.
    const std::string again = history_line(*back);
    const std::optional<HistoryEntry> back_again =
        parse_history_line(std::string_view(again).substr(0, again.size() - 1));
    require(back_again.has_value(), "a line written again does not read back", again);
    require(history_line(*back_again) == again, "a line written a third time differs", again);
    // Texts may change once (a carriage return becomes a space); figures never.
    const auto figures = [](const TechnologyEntry& t) {
      return std::tuple{t.bars, t.rsrp, t.sinr, t.rsrq};
    };
    require(back->time == entry.time && back->offset_minutes == entry.offset_minutes &&
                figures(back->g5) == figures(entry.g5) && figures(back->g4) == figures(entry.g4) &&
                back->devices == entry.devices,
            "the figures of a line changed on the way", line);
    (void)reading_text(entry);
  }
  if (!entries.empty()) {
    const TimeRange range{entries.front().time, entries.back().time};
    const std::span<const HistoryEntry> shown = entries_in(entries, range);
    require(shown.size() == entries.size(), "the whole range lost entries");
    (void)summary_text(shown, HistorySpan::week, {});
    for (const Figure figure : {Figure::rsrp, Figure::sinr}) {
      const std::vector<ChartColumn> columns =
          chart_columns(shown, range, 37, Technology::g5, figure);
      require(columns.size() == 37, "a chart of another width");
      for (const ChartColumn& c : columns)
        require(!c.has || c.low <= c.high, "a column upside down");
    }
    (void)time_ticks({range.start, range.start + 3600}, HistorySpan::hour,
                     entries.back().offset_minutes);
  }
  return 0;
}
