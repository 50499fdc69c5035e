#include "history/history_view.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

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

std::optional<double> figure_of(const HistoryEntry& entry, Technology technology, Figure figure) {
  const TechnologyEntry& t = technology == Technology::g5 ? entry.g5 : entry.g4;
  if (!t.present()) return std::nullopt;
  return figure == Figure::rsrp ? t.rsrp : t.sinr;
}

// A pause longer than this between two checks is a gap in the lines: the program was not
// running, or not checking. Two and a half times the usual step, and at least two minutes.
std::int64_t gap_after(std::span<const HistoryEntry> entries) {
  if (entries.size() < 2) return 120;
  std::vector<std::int64_t> steps;
  const std::size_t stride = std::max<std::size_t>(1, entries.size() / 1000);
  for (std::size_t i = stride; i < entries.size(); i += stride) {
    steps.push_back(entries[i].time - entries[i - 1].time);
  }
  const std::size_t middle = (steps.size() - 1) / 2;
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(middle), steps.end());
  return std::max<std::int64_t>(120, steps[middle] * 5 / 2);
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

std::string technology_summary(std::span<const HistoryEntry> entries, Technology technology) {
  const std::string_view label = technology == Technology::g5 ? "5G" : "4G";
  int known = 0;
  int present = 0;
  int lost = 0;
  std::optional<bool> last;
  std::vector<double> rsrp;
  std::vector<double> sinr;
  for (const HistoryEntry& entry : entries) {
    const TechnologyEntry& t = technology == Technology::g5 ? entry.g5 : entry.g4;
    if (!t.known()) continue;  // a failed check knows nothing
    ++known;
    if (t.present()) {
      ++present;
      if (t.rsrp) rsrp.push_back(*t.rsrp);
      if (t.sinr) sinr.push_back(*t.sinr);
    } else if (last == true) {
      ++lost;
    }
    last = t.present();
  }
  if (known == 0) return fill("{}: no reading.", {label});
  if (present == 0) return fill("{}: no signal.", {label});
  int share = static_cast<int>(std::lround(100.0 * present / known));
  if (share == 100 && present < known) share = 99;  // a loss never rounds away
  return fill(
      "{}: a signal {}% of the time; {}; {}; {}.",
      {label, decimal(share), range_text(rsrp, "RSRP", "dBm"), range_text(sinr, "SINR", "dB"),
       lost == 0 ? std::string("never lost") : times_text(lost, "lost once", "lost {} times")});
}

// The device label of one of the program's device warnings, and which kind it is.
enum class DeviceWarning { weak, dropped };
std::optional<std::pair<std::string, DeviceWarning>> device_warning(std::string_view text) {
  constexpr std::string_view kDropped = " dropped off the Wi-Fi.";
  if (text.ends_with(kDropped) && text.size() > kDropped.size()) {
    return std::pair{std::string(text.substr(0, text.size() - kDropped.size())),
                     DeviceWarning::dropped};
  }
  constexpr std::string_view kWeak = "'s Wi-Fi signal is weak";
  const std::size_t at = text.rfind(kWeak);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view rest = text.substr(at + kWeak.size());
  if (rest != "." && !(rest.starts_with(" (") && rest.ends_with(")."))) return std::nullopt;
  return std::pair{std::string(text.substr(0, at)), DeviceWarning::weak};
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

std::vector<ChartColumn> chart_columns(std::span<const HistoryEntry> entries, TimeRange range,
                                       int columns, Technology technology, Figure figure) {
  std::vector<ChartColumn> out(static_cast<std::size_t>(std::max(columns, 0)));
  if (out.empty() || range.end <= range.start) return out;
  const std::int64_t gap = gap_after(entries);
  const double per_second =
      static_cast<double>(columns) / static_cast<double>(range.end - range.start);
  bool broken = true;
  std::int64_t last_time = 0;
  int last_column = -1;
  for (const HistoryEntry& entry : entries) {
    if (entry.time < range.start || entry.time > range.end) continue;
    const std::optional<double> value = figure_of(entry, technology, figure);
    if (last_column >= 0 && entry.time - last_time > gap) broken = true;
    last_time = entry.time;
    if (!value) {
      broken = true;
      continue;
    }
    const int column =
        std::clamp(static_cast<int>(static_cast<double>(entry.time - range.start) * per_second), 0,
                   columns - 1);
    ChartColumn& c = out[static_cast<std::size_t>(column)];
    const float v = static_cast<float>(*value);
    if (!c.has) {
      c = {true, !broken && last_column >= 0 && last_column < column, v, v, v, 1};
    } else {
      c.low = std::min(c.low, v);
      c.high = std::max(c.high, v);
      ++c.count;
      c.mean += (v - c.mean) / static_cast<float>(c.count);
    }
    broken = false;
    last_column = column;
  }
  return out;
}

std::vector<std::int64_t> warning_times(std::span<const HistoryEntry> entries) {
  std::vector<std::int64_t> times;
  for (const HistoryEntry& entry : entries) {
    if (!entry.warnings.empty()) times.push_back(entry.time);
  }
  return times;
}

std::optional<std::pair<double, double>> figure_bounds(std::span<const HistoryEntry> entries,
                                                       Figure figure) {
  std::optional<std::pair<double, double>> bounds;
  for (const HistoryEntry& entry : entries) {
    for (const Technology technology : {Technology::g5, Technology::g4}) {
      if (const std::optional<double> v = figure_of(entry, technology, figure)) {
        if (!bounds) bounds = std::pair{*v, *v};
        bounds->first = std::min(bounds->first, *v);
        bounds->second = std::max(bounds->second, *v);
      }
    }
  }
  return bounds;
}

std::vector<TimeTick> time_ticks(TimeRange range, HistorySpan span, int offset_minutes) {
  const std::int64_t step = span == HistorySpan::hour  ? 600
                            : span == HistorySpan::day ? 3 * 3600
                                                       : 86400;
  const std::int64_t offset = std::int64_t{offset_minutes} * 60;
  std::vector<TimeTick> ticks;
  // Round in local time, so that the labels fall on the user's whole hours and midnights.
  for (std::int64_t local = (floor_div(range.start + offset, step) + 1) * step;
       local - offset <= range.end; local += step) {
    const std::int64_t time = local - offset;
    const Civil c = civil_of(time, offset_minutes);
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
                         const std::map<std::string, std::string>& labels) {
  const std::string_view name = span == HistorySpan::hour  ? "the last hour"
                                : span == HistorySpan::day ? "the last 24 hours"
                                                           : "the last 7 days";
  if (entries.empty()) return fill("No checks in {}.\n", {name});
  int failed = 0;
  for (const HistoryEntry& entry : entries) failed += !entry.failure.empty();
  std::string text = fill("{} {} in {}, from {} to {}",
                          {decimal(entries.size()), entries.size() == 1 ? "check" : "checks", name,
                           moment_text(entries.front().time, entries.front().offset_minutes),
                           moment_text(entries.back().time, entries.back().offset_minutes)});
  text += failed == 0 ? std::string(".\n") : fill(" ({} failed).\n", {decimal(failed)});
  text += technology_summary(entries, Technology::g5) + "\n";
  text += technology_summary(entries, Technology::g4) + "\n";

  // The watched devices in the order they first appear, then any label that only the
  // warnings know (a device renamed or no longer watched).
  struct Counts {
    std::string label;
    int weak = 0;
    int dropped = 0;
  };
  std::vector<Counts> devices;
  const auto row_of = [&](const std::string& label) -> Counts& {
    for (Counts& c : devices)
      if (c.label == label) return c;
    return devices.emplace_back(Counts{label});
  };
  for (const HistoryEntry& entry : entries) {
    for (const WatchedEntry& w : entry.watched) {
      const auto named = labels.find(w.mac);
      row_of(named != labels.end() ? named->second : w.mac);
    }
  }
  for (const HistoryEntry& entry : entries) {
    for (const std::string& warning : entry.warnings) {
      if (const auto found = device_warning(warning)) {
        Counts& c = row_of(found->first);
        (found->second == DeviceWarning::weak ? c.weak : c.dropped) += 1;
      }
    }
  }
  for (const Counts& c : devices) {
    text += fill("{}: {}, {}.\n",
                 {c.label, times_text(c.weak, "1 weak-signal warning", "{} weak-signal warnings"),
                  times_text(c.dropped, "1 dropped-off warning", "{} dropped-off warnings")});
  }
  return text;
}

}  // namespace kestrin
