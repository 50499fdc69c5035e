#include "history/history_view.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "gateway/signal.h"
#include "watch/watch_state.h"

namespace kestrin {
namespace {

constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun",
                                     "Mon", "Tue", "Wed"};  // 1970-01-01 was a Thursday
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Civil {
  std::int64_t days = 0;  // since 1970-01-01
  int month = 1, day = 1, hour = 0, minute = 0;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

Civil civil_of(std::int64_t time, int offset_minutes) {
  const std::int64_t local = time + std::int64_t{offset_minutes} * 60;
  Civil c;
  c.days = floor_div(local, 86400);
  const std::int64_t seconds = local - c.days * 86400;
  c.hour = static_cast<int>(seconds / 3600);
  c.minute = static_cast<int>(seconds / 60 % 60);
  const std::int64_t z = c.days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return c;
}

const char* weekday(std::int64_t days) {
  return kWeekdays[static_cast<std::size_t>(((days % 7) + 7) % 7)];
}

std::string clock_of(const Civil& c) {
  const int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  const std::string minutes = (c.minute < 10 ? "0" : "") + decimal(c.minute);
  return decimal(hour12) + ":" + minutes + (c.hour < 12 ? " AM" : " PM");
}

// `plausible` with the bounds asked once for a whole pass over the entries, not per figure:
// the passes over a week of checks every 10 seconds spent a third of their time in the calls.
class PlausibleFigure {
 public:
  explicit PlausibleFigure(SignalFigure figure) : bounds_(figure_bounds(figure)) {}
  std::optional<double> operator()(const std::optional<double>& value) const {
    return within_bounds(value, bounds_);
  }

 private:
  FigureBounds bounds_;
};

// A chart's figure of one technology in a check, when it had a signal.
class ChartFigure {
 public:
  explicit ChartFigure(Figure figure)
      : figure_(figure),
        plausible_(figure == Figure::rsrp ? SignalFigure::rsrp : SignalFigure::sinr) {}
  std::optional<double> operator()(const HistoryEntry& entry, Technology technology) const {
    const TechnologyEntry& t = technology == Technology::g5 ? entry.g5 : entry.g4;
    if (!t.present()) return std::nullopt;
    return plausible_(figure_ == Figure::rsrp ? t.rsrp : t.sinr);
  }

 private:
  Figure figure_;
  PlausibleFigure plausible_;
};

// The usual time between two checks (the median of a sample), a minute when unknown.
std::int64_t usual_step(std::span<const HistoryEntry> entries) {
  if (entries.size() < 2) return 60;
  std::vector<std::int64_t> steps;
  const std::size_t stride = std::max<std::size_t>(1, entries.size() / 1000);
  for (std::size_t i = stride; i < entries.size(); i += stride) {
    steps.push_back(entries[i].time - entries[i - 1].time);
  }
  const std::size_t middle = (steps.size() - 1) / 2;
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(middle), steps.end());
  return std::max<std::int64_t>(1, steps[middle]);
}

}  // namespace

std::int64_t gap_after(std::span<const HistoryEntry> entries) {
  return std::max<std::int64_t>(120, usual_step(entries) * 5 / 2);
}

namespace {

// A share as the summary says it: never "0%" for something that happened, never "100%"
// for something that did not always.
std::string share_text(double part, double whole) {
  const double share = 100.0 * part / whole;
  if (part > 0 && share < 0.5) return "under 1%";
  std::int64_t rounded = std::llround(share);
  if (rounded == 100 && part < whole) rounded = 99;
  return decimal(rounded) + "%";
}

std::string figure_text(double value) { return shortest_decimal(std::round(value * 10) / 10); }

double median_of(std::vector<double>& values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

std::string range_text(std::vector<double>& values, std::string_view name, std::string_view unit) {
  if (values.empty()) return fill("no {}", {name});
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const std::string lowest = figure_text(*low);
  const std::string highest = figure_text(*high);
  return fill("{} min {} / median {} / max {} {}",
              {name, lowest, figure_text(median_of(values)), highest, unit});
}

std::string times_text(int count, std::string_view one, std::string_view many) {
  if (count == 1) return std::string(one);
  return fill(many, {decimal(count)});
}

// One technology's part of the summary, gathered check by check in the summary's single
// pass over the entries (a week of checks every 10 seconds is 24 MB to go through).
class TechnologyTally {
 public:
  // `lasted`: each check stands for the time until the next one (a pause of the program for
  // no time at all), the last one for the usual step.
  void add(const TechnologyEntry& t, double lasted) {
    if (!t.known()) {  // a failed check knows nothing
      unknown_time_ += lasted;
      return;
    }
    known_time_ += lasted;
    if (t.present()) {
      ++present_;
      present_time_ += lasted;
      if (const auto v = plausible_rsrp_(t.rsrp)) rsrp_.push_back(*v);
      if (const auto v = plausible_sinr_(t.sinr)) sinr_.push_back(*v);
    } else if (last_ == true) {
      ++lost_;
    }
    last_ = t.present();
  }

  std::string text(std::string_view label) {
    if (!last_) return fill("{}: no reading.", {label});
    if (present_ == 0) return fill("{}: no signal.", {label});
    // The last check always counts for the usual step, which is less than the gap.
    const double whole = known_time_ + unknown_time_;
    std::string share = share_text(present_time_, whole) + " of the time";
    if (present_time_ <= 0) share = "under 1% of the time";
    if (unknown_time_ > 0) share += ", " + share_text(unknown_time_, whole) + " unknown";
    return fill(
        "{}: a signal {}; {}; {}; {}.",
        {label, share, range_text(rsrp_, "RSRP", "dBm"), range_text(sinr_, "SINR", "dB"),
         lost_ == 0 ? std::string("never lost") : times_text(lost_, "lost once", "lost {} times")});
  }

 private:
  double known_time_ = 0;
  double present_time_ = 0;
  double unknown_time_ = 0;
  int present_ = 0;
  int lost_ = 0;
  std::optional<bool> last_;
  std::vector<double> rsrp_;
  std::vector<double> sinr_;
  PlausibleFigure plausible_rsrp_{SignalFigure::rsrp};
  PlausibleFigure plausible_sinr_{SignalFigure::sinr};
};

// A watched device's state after a check, as the warnings judged it: weak below the
// threshold and fine again only 3 dB above it; a check that could not tell changes nothing,
// but a device listed without a signal (on a cable) is back when it was gone.
DeviceState next_state(DeviceState old, const WatchedEntry& w, bool listed,
                       std::int32_t weaker_than) {
  if (w.gone) return DeviceState::gone;
  if (!w.signal) return listed && old == DeviceState::gone ? DeviceState::good : old;
  if (*w.signal < weaker_than) return DeviceState::weak;
  if (old == DeviceState::weak && *w.signal < weaker_than + 3) return DeviceState::weak;
  return DeviceState::good;
}

}  // namespace

std::int64_t span_seconds(HistorySpan span) {
  switch (span) {
    case HistorySpan::hour:
      return 3600;
    case HistorySpan::day:
      return 86400;
    case HistorySpan::week:
      return 7 * 86400;
  }
  return 86400;
}

std::span<const HistoryEntry> entries_in(std::span<const HistoryEntry> entries, TimeRange range) {
  const auto first =
      std::lower_bound(entries.begin(), entries.end(), range.start,
                       [](const HistoryEntry& e, std::int64_t t) { return e.time < t; });
  const auto last =
      std::upper_bound(first, entries.end(), range.end,
                       [](std::int64_t t, const HistoryEntry& e) { return t < e.time; });
  return entries.subspan(static_cast<std::size_t>(first - entries.begin()),
                         static_cast<std::size_t>(last - first));
}

namespace {

// One chart's columns, check by check, so that the charts of both technologies are made in
// one pass over the entries.
class ChartBuilder {
 public:
  ChartBuilder(std::span<const HistoryEntry> entries, TimeRange range, int columns)
      : out_(static_cast<std::size_t>(std::max(columns, 0))),
        range_(range),
        columns_(columns),
        gap_(out_.empty() || range.end <= range.start ? 0 : gap_after(entries)),
        per_second_(range.end <= range.start ? 0
                                             : static_cast<double>(columns) /
                                                   static_cast<double>(range.end - range.start)) {}
  bool empty() const { return out_.empty() || range_.end <= range_.start; }

  // A check within the range and its figure, when it has one.
  void add(std::int64_t time, std::optional<double> value) {
    if (last_column_ >= 0 && time - last_time_ > gap_) broken_ = true;
    last_time_ = time;
    if (!value) {
      broken_ = true;
      return;
    }
    const int column = std::clamp(
        static_cast<int>(static_cast<double>(time - range_.start) * per_second_), 0, columns_ - 1);
    ChartColumn& c = out_[static_cast<std::size_t>(column)];
    const float v = static_cast<float>(*value);
    if (!c.has) {
      c = {true, !broken_ && last_column_ >= 0 && last_column_ < column, v, v, v, 1};
      // Only a new column mends a break: a loss between two checks of one column still
      // parts the line from the next.
      broken_ = false;
    } else {
      c.low = std::min(c.low, v);
      c.high = std::max(c.high, v);
      ++c.count;
      c.mean += (v - c.mean) / static_cast<float>(c.count);
    }
    last_column_ = column;
  }
  std::vector<ChartColumn> take() { return std::move(out_); }

 private:
  std::vector<ChartColumn> out_;
  TimeRange range_;
  int columns_;
  std::int64_t gap_;
  double per_second_;
  bool broken_ = true;
  std::int64_t last_time_ = 0;
  int last_column_ = -1;
};

}  // namespace

std::vector<ChartColumn> chart_columns(std::span<const HistoryEntry> entries, TimeRange range,
                                       int columns, Technology technology, Figure figure) {
  ChartBuilder chart(entries, range, columns);
  if (chart.empty()) return chart.take();
  const ChartFigure figure_of(figure);
  for (const HistoryEntry& entry : entries) {
    if (entry.time < range.start || entry.time > range.end) continue;
    chart.add(entry.time, figure_of(entry, technology));
  }
  return chart.take();
}

TechnologyCharts technology_charts(std::span<const HistoryEntry> entries, TimeRange range,
                                   int columns, Figure figure) {
  ChartBuilder g5(entries, range, columns);
  ChartBuilder g4(entries, range, columns);
  if (!g5.empty()) {
    const ChartFigure figure_of(figure);
    for (const HistoryEntry& entry : entries) {
      if (entry.time < range.start || entry.time > range.end) continue;
      g5.add(entry.time, figure_of(entry, Technology::g5));
      g4.add(entry.time, figure_of(entry, Technology::g4));
    }
  }
  return {g5.take(), g4.take()};
}

std::vector<std::int64_t> warning_times(std::span<const HistoryEntry> entries) {
  std::vector<std::int64_t> times;
  for (const HistoryEntry& entry : entries) {
    if (!entry.warnings.empty()) times.push_back(entry.time);
  }
  return times;
}

std::vector<OutageSpan> outage_spans(std::span<const HistoryEntry> entries, TimeRange range) {
  const std::span<const HistoryEntry> shown = entries_in(entries, range);
  std::vector<OutageSpan> spans = internet_outages(shown);
  if (spans.empty() || shown.empty() || shown.data() == entries.data()) return spans;
  // Going already when the range began: the first outage begins at the range's first check
  // that asked, and the last one before the range, with no pause since and the internet
  // check not off on the way, found it out too.
  const auto first_asked = std::find_if(shown.begin(), shown.end(), asked_probes);
  if (first_asked == shown.end() || first_asked->time != spans.front().from) return spans;
  // Back from that check over the ones that did not ask, in the range and before it.
  const std::int64_t gap = gap_after(shown);
  std::int64_t later = first_asked->time;
  for (std::size_t i = static_cast<std::size_t>(&*first_asked - entries.data()); i-- > 0;) {
    const HistoryEntry& before = entries[i];
    if (later - before.time > gap) break;
    later = before.time;
    if (internet_check_off(before)) break;
    if (!asked_probes(before)) continue;
    if (before.internet == InternetState::out) spans.front().from = range.start;
    break;
  }
  return spans;
}

std::string outage_words(std::span<const HistoryEntry> entries, TimeRange range) {
  if (!internet_asked(entries_in(entries, range))) return "";
  const std::size_t count = outage_spans(entries, range).size();
  if (count == 0) return "Internet never out.";
  if (count == 1) return "Internet out once.";
  return fill("Internet out {} times.", {decimal(count)});
}

std::optional<std::pair<double, double>> figure_bounds(std::span<const HistoryEntry> entries,
                                                       Figure figure) {
  std::optional<std::pair<double, double>> bounds;
  const ChartFigure figure_of(figure);
  for (const HistoryEntry& entry : entries) {
    for (const Technology technology : {Technology::g5, Technology::g4}) {
      if (const std::optional<double> v = figure_of(entry, technology)) {
        if (!bounds) bounds = std::pair{*v, *v};
        bounds->first = std::min(bounds->first, *v);
        bounds->second = std::max(bounds->second, *v);
      }
    }
  }
  return bounds;
}

ValueAxis value_axis(std::span<const HistoryEntry> entries, Figure figure) {
  double step = figure == Figure::rsrp ? 10 : 5;
  const auto bounds = figure_bounds(entries, figure);
  double low = bounds ? bounds->first : (figure == Figure::rsrp ? -120 : 0);
  double high = bounds ? bounds->second : (figure == Figure::rsrp ? -80 : 20);
  // Wider steps for a wider spread, so the grid stays a grid.
  while ((high - low) / step > kMostAxisSteps - 2) step *= 2;
  low = std::floor(low / step) * step;
  high = std::ceil(high / step) * step;
  if (high - low < 2 * step) high = low + 2 * step;
  return {low, high, step, static_cast<int>(std::lround((high - low) / step))};
}

std::vector<TimeTick> time_ticks(TimeRange range, HistorySpan span, int offset_minutes) {
  return time_ticks(range, span, [offset_minutes](std::int64_t) { return offset_minutes; });
}

std::vector<TimeTick> time_ticks(TimeRange range, HistorySpan span, const OffsetAt& offset_at) {
  const std::int64_t step = span == HistorySpan::hour  ? 600
                            : span == HistorySpan::day ? 3 * 3600
                                                       : 86400;
  // A day at most: a clock no zone has would keep the loop from its end.
  const auto offset_seconds = [&](std::int64_t time) {
    return std::int64_t{std::clamp(offset_at(time), -1440, 1440)} * 60;
  };
  // The offsets in force over the range: at its ends, as no zone changes twice in a week.
  const std::int64_t offsets[] = {offset_seconds(range.start), offset_seconds(range.end)};
  std::vector<std::int64_t> times;
  // Round in local time, so that the labels fall on the user's whole hours and midnights; a
  // local time names a moment under an offset only when that offset is in force then, so an
  // hour skipped in spring has no tick and the hour met twice in autumn has both.
  const std::int64_t low = std::min(offsets[0], offsets[1]);
  const std::int64_t high = std::max(offsets[0], offsets[1]);
  for (std::int64_t local = (floor_div(range.start + low, step) + 1) * step;
       local - high <= range.end; local += step) {
    for (const std::int64_t offset : offsets) {
      const std::int64_t time = local - offset;
      if (time >= range.start && time <= range.end && offset_seconds(time) == offset)
        times.push_back(time);
    }
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  std::vector<TimeTick> ticks;
  for (const std::int64_t time : times) {
    const Civil c = civil_of(time, static_cast<int>(offset_seconds(time) / 60));
    std::string label;
    if (span == HistorySpan::week) {
      label = fill("{} {}", {weekday(c.days), decimal(c.day)});
    } else if (span == HistorySpan::day) {
      const int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
      label = c.hour == 0 ? std::string(weekday(c.days))
                          : decimal(hour12) + (c.hour < 12 ? " AM" : " PM");
    } else {
      label = clock_of(c);
    }
    ticks.push_back({time, std::move(label)});
  }
  return ticks;
}

std::string moment_text(std::int64_t time, int offset_minutes) {
  const Civil c = civil_of(time, offset_minutes);
  return fill("{} {} {}, {}", {weekday(c.days), kMonths[static_cast<std::size_t>(c.month - 1)],
                               decimal(c.day), clock_of(c)});
}

const HistoryEntry* entry_near(std::span<const HistoryEntry> entries, std::int64_t time) {
  if (entries.empty()) return nullptr;
  const auto after =
      std::lower_bound(entries.begin(), entries.end(), time,
                       [](const HistoryEntry& e, std::int64_t t) { return e.time < t; });
  if (after == entries.begin()) return &*after;
  if (after == entries.end()) return &entries.back();
  const auto before = after - 1;
  return (time - before->time <= after->time - time) ? &*before : &*after;
}

std::string reading_text(const HistoryEntry& entry) {
  std::vector<std::string> parts;
  for (const auto& [label, t] :
       {std::pair<std::string_view, const TechnologyEntry*>{"5G", &entry.g5}, {"4G", &entry.g4}}) {
    if (!t->known()) continue;
    if (!t->present()) {
      parts.push_back(fill("{} none", {label}));
      continue;
    }
    std::string part = fill("{} {} bars", {label, shortest_decimal(*t->bars)});
    if (t->rsrp) part += fill(", RSRP {}", {shortest_decimal(*t->rsrp)});
    if (t->sinr) part += fill(", SINR {}", {shortest_decimal(*t->sinr)});
    if (!t->band.empty()) part += fill(", band {}", {t->band});
    if (!t->tower.empty()) part += fill(", tower {}", {t->tower});
    parts.push_back(std::move(part));
  }
  std::string text = moment_text(entry.time, entry.offset_minutes) + ": ";
  if (parts.empty()) return text + (entry.failure.empty() ? "no reading" : entry.failure);
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
  return text;
}

std::string summary_text(std::span<const HistoryEntry> entries, HistorySpan span,
                         const std::map<std::string, std::string>& labels, std::int32_t weaker_than,
                         bool warn_gone) {
  const std::string_view name = span == HistorySpan::hour  ? "the last hour"
                                : span == HistorySpan::day ? "the last 24 hours"
                                                           : "the last 7 days";
  if (entries.empty()) return fill("No checks in {}.\n", {name});

  // The watched devices by MAC in the order they first appear, whatever the box called
  // them at each warning: each turn to weak or gone is a warning, as it was told.
  struct Counts {
    std::string mac;
    DeviceState state = DeviceState::good;  // a device not seen yet counts as good
    int weak = 0;
    int dropped = 0;
  };
  std::vector<Counts> devices;
  std::map<std::string, std::size_t> row_of_mac;
  const auto row_for = [&](const std::string& mac, std::size_t guess) {
    // Checks list the same devices in the same order: the row after the last one found is
    // nearly always the one, without a look-up in the map.
    if (guess < devices.size() && devices[guess].mac == mac) return guess;
    const auto [row, added] = row_of_mac.try_emplace(mac, devices.size());
    if (added) devices.push_back(Counts{mac});
    return row->second;
  };

  int failed = 0;
  TechnologyTally g5;
  TechnologyTally g4;
  const std::int64_t step = usual_step(entries);
  const std::int64_t gap = gap_after(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HistoryEntry& entry = entries[i];
    failed += !entry.failure.empty();
    const std::int64_t until = i + 1 < entries.size() ? entries[i + 1].time - entry.time : step;
    const double lasted = until > gap ? 0.0 : static_cast<double>(std::max<std::int64_t>(0, until));
    g5.add(entry.g5, lasted);
    g4.add(entry.g4, lasted);
    std::size_t guess = 0;
    for (const WatchedEntry& w : entry.watched) {
      const std::size_t row = row_for(w.mac, guess);
      guess = row + 1;
      Counts& c = devices[row];
      const DeviceState next = next_state(c.state, w, entry.devices.has_value(), weaker_than);
      if (next == DeviceState::weak && c.state != DeviceState::weak) ++c.weak;
      if (next == DeviceState::gone && c.state != DeviceState::gone && warn_gone) ++c.dropped;
      c.state = next;
    }
  }
  std::string text = fill("{} {} in {}, from {} to {}",
                          {decimal(entries.size()), entries.size() == 1 ? "check" : "checks", name,
                           moment_text(entries.front().time, entries.front().offset_minutes),
                           moment_text(entries.back().time, entries.back().offset_minutes)});
  text += failed == 0 ? std::string(".\n") : fill(" ({} failed).\n", {decimal(failed)});
  text += g5.text("5G") + "\n";
  text += g4.text("4G") + "\n";
  for (const Counts& c : devices) {
    const auto named = labels.find(c.mac);
    text += fill("{}: {}, {}.\n",
                 {named != labels.end() ? named->second : c.mac,
                  times_text(c.weak, "1 weak-signal warning", "{} weak-signal warnings"),
                  times_text(c.dropped, "1 dropped-off warning", "{} dropped-off warnings")});
  }
  if (const std::optional<std::string> internet = internet_summary(entries))
    text += *internet + "\n";
  return text;
}

}  // namespace kestrin
