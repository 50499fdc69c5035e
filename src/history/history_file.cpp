#include "history/history_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/text.h"
#include "base/unicode.h"
#include "gateway/devices.h"
#include "gateway/signal.h"
#include "platform/executable.h"

namespace kestrin {
namespace {

constexpr std::string_view kFileName = "Kestrin history.csv";
constexpr std::size_t kColumns = static_cast<std::size_t>(HistoryColumn::count);
// Lines written before the internet column end at the failure column.
constexpr std::size_t kOlderColumns = static_cast<std::size_t>(HistoryColumn::internet);
static_assert(std::ranges::count(kHistoryHeader, ',') + 1 == kColumns);
constexpr std::size_t column(HistoryColumn c) { return static_cast<std::size_t>(c); }
// Several warnings of one check share the column; a "|" of their own is written doubled.
constexpr std::string_view kJoiner = " | ";
// A spreadsheet takes a cell that begins with one of these for a formula: such a text is
// written behind a "'", which spreadsheets show as text and the reader takes off again.
constexpr std::string_view kFormulaStarts = "=+-@\t\r'";

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string joined_warnings(const std::vector<std::string>& warnings) {
  std::string out;
  for (const std::string& warning : warnings) {
    if (!out.empty()) out += kJoiner;
    for (const char c : warning) {
      if (c == '|') out += '|';
      out += c;
    }
  }
  return out;
}

// The warnings back: a lone "|" between spaces parts two, a doubled one is the warning's own.
std::vector<std::string> split_warnings(std::string_view text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::string part;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '|') {
      part += text[i++];
      continue;
    }
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == '|') ++run;
    if (run == 1 && part.ends_with(' ') && i + 1 < text.size() && text[i + 1] == ' ') {
      part.pop_back();
      parts.push_back(std::move(part));
      part.clear();
      i += 2;
      continue;
    }
    part.append((run + 1) / 2, '|');
    i += run;
  }
  parts.push_back(std::move(part));
  return parts;
}

// A field as RFC 4180 has it: quoted when it holds a comma, a quote or white space at an
// end, quotes doubled. Line breaks become spaces so that every record is one line.
void append_field(std::string& line, std::string_view text) {
  std::string field;
  field.reserve(text.size());
  for (const char c : text) field += (c == '\r' || c == '\n') ? ' ' : c;
  const bool quote = field.find_first_of(",\"") != std::string::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) {
    line += field;
    return;
  }
  line += '"';
  for (const char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// A text field: behind a "'" when a spreadsheet would take it for a formula.
void append_text(std::string& line, std::string_view text) {
  if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos) {
    append_field(line, "'" + std::string(text));
  } else {
    append_field(line, text);
  }
}

std::string_view unmarked(std::string_view text) {
  return text.starts_with('\'') ? text.substr(1) : text;
}

std::string number_text(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? shortest_decimal(*value) : std::string();
}

// Only what a box can measure: bars 0 to 5, the other figures within their bounds.
TechnologyEntry plausible_entry(TechnologyEntry t) {
  if (t.bars) {
    t.bars = std::isfinite(*t.bars) ? std::optional(std::clamp(*t.bars, 0.0, 5.0)) : std::nullopt;
  }
  t.rsrp = plausible(SignalFigure::rsrp, t.rsrp);
  t.sinr = plausible(SignalFigure::sinr, t.sinr);
  t.rsrq = plausible(SignalFigure::rsrq, t.rsrq);
  return t;
}

// Where `byte` first is in the text, eight bytes at a time: some C libraries (Wine's)
// look for a byte one at a time, and a full history is 8 MB of them.
std::size_t find_byte(std::string_view text, char byte) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(byte);
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, text.data() + i, 8);
      const std::uint64_t x = eight ^ pattern;  // a zero byte where `byte` is
      // The lowest bit set marks the first zero byte exactly.
      if (const std::uint64_t zeros = (x - kOnes) & ~x & (kOnes << 7))
        return i + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    }
  }
  for (; i < text.size(); ++i) {
    if (text[i] == byte) return i;
  }
  return std::string_view::npos;
}

// The first kColumns fields of one line, as views into the line or, for a quoted field,
// into `unquoted`; false when a quote is left open or stray text follows one. Fields past
// the known columns are checked the same way and then left out.
struct Fields {
  std::array<std::string_view, kColumns> views;
  std::array<std::string, kColumns> unquoted;
  std::size_t count = 0;
};
bool split_fields(std::string_view line, Fields& out) {
  out.count = 0;
  std::size_t i = 0;
  for (;;) {
    std::string_view field;
    if (i < line.size() && line[i] == '"') {
      std::string scratch;
      ++i;
      for (;;) {
        const std::size_t quote = line.find('"', i);
        if (quote == std::string_view::npos) return false;
        scratch.append(line.substr(i, quote - i));
        i = quote + 1;
        if (i < line.size() && line[i] == '"') {
          scratch += '"';
          ++i;
          continue;
        }
        break;
      }
      if (i < line.size() && line[i] != ',') return false;
      if (out.count < kColumns) {
        out.unquoted[out.count] = std::move(scratch);
        field = out.unquoted[out.count];
      }
    } else {
      // One pass to the comma: a quote inside a field that is not quoted is damage.
      std::size_t end = i;
      for (; end < line.size() && line[end] != ','; ++end) {
        if (line[end] == '"') return false;
      }
      field = line.substr(i, end - i);
      i = end;
    }
    if (out.count < kColumns) out.views[out.count] = field;
    ++out.count;
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

// Plain decimals as the file has them ("-95", "12.5"): the exact quotient of two doubles
// for up to 15 digits, which rounds as reading the text would. Anything else (many digits,
// an exponent) goes to from_chars, which some C libraries make slow.
std::optional<double> plain_decimal(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  bool point = false;
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point && i + 1 < text.size()) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9' || ++count > 15) return std::nullopt;
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    decimals += point;
  }
  constexpr double kPowers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double value = static_cast<double>(digits) / kPowers[decimals];
  return text.starts_with('-') ? -value : value;
}

// A number of the file; one that is no finite number ("inf", "nan", 1e999, written by
// older versions) is unknown, anything else not a number makes the line damaged.
std::optional<double> read_number(std::string_view text, bool& ok) {
  if (text.empty()) return std::nullopt;
  if (const std::optional<double> plain = plain_decimal(text)) return plain;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    ok = false;
    return std::nullopt;
  }
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

template <class Int>
bool read_int(std::string_view text, Int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string two_digits(std::int64_t value) {
  std::string text = decimal(value);
  return text.size() < 2 ? "0" + text : text;
}

void write_technology(std::string& line, const TechnologyEntry& entry) {
  const TechnologyEntry t = plausible_entry(entry);
  for (const auto* value : {&t.bars, &t.rsrp, &t.sinr, &t.rsrq}) {
    line += ',';
    line += number_text(*value);
  }
  line += ',';
  append_text(line, t.band);
  line += ',';
  append_text(line, t.tower);
}

bool read_technology(const std::array<std::string_view, kColumns>& fields, std::size_t first,
                     TechnologyEntry& t) {
  bool ok = true;
  t.bars = read_number(fields[first], ok);
  t.rsrp = read_number(fields[first + 1], ok);
  t.sinr = read_number(fields[first + 2], ok);
  t.rsrq = read_number(fields[first + 3], ok);
  t.band = unmarked(fields[first + 4]);
  t.tower = unmarked(fields[first + 5]);
  t = plausible_entry(std::move(t));
  return ok;
}

TechnologyEntry technology_of(const SignalFigures& figures, const std::optional<bool>& has) {
  TechnologyEntry entry;
  if (!has) return entry;  // the signal could not be read
  if (!*has) {
    entry.bars = 0;
    return entry;
  }
  entry.bars = figures.bars;
  entry.rsrp = figures.rsrp;
  entry.sinr = figures.sinr;
  entry.rsrq = figures.rsrq;
  entry.band = figures.band;
  entry.tower = figures.tower;
  return entry;
}

std::string watched_text(const std::vector<WatchedEntry>& watched) {
  std::vector<std::string> items;
  for (const WatchedEntry& w : watched) {
    // A MAC is the box's text: it must not run into the next item.
    std::string mac = w.mac;
    for (char& c : mac) {
      if (c == ' ' || c == '\r' || c == '\n') c = '_';
    }
    items.push_back(mac + "=" + (w.signal ? decimal(*w.signal) : w.gone ? "gone" : "unknown"));
  }
  return joined(items, " ");
}

std::vector<WatchedEntry> read_watched(std::string_view text) {
  std::vector<WatchedEntry> watched;
  if (!text.empty())
    watched.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')) + 1);
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view item = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    const std::size_t equals = item.rfind('=');
    if (item.empty() || equals == std::string_view::npos) continue;
    WatchedEntry& entry = watched.emplace_back(
        WatchedEntry{std::string(item.substr(0, equals)), std::nullopt, false});
    const std::string_view state = item.substr(equals + 1);
    std::int32_t signal = 0;
    if (state == "gone") {
      entry.gone = true;
    } else if (read_int(state, signal)) {
      entry.signal = signal;
    }
  }
  return watched;
}

// A text of the file, U+FFFD in place of what is not UTF-8 (unless the whole file is).
std::string valid_text(std::string_view text, bool known_valid) {
  return known_valid || is_valid_utf8(text) ? std::string(text) : decode_utf8_lossy(text);
}

// The same as a view when it is valid already; `storage` holds the mended text otherwise.
std::string_view valid_view(std::string_view text, bool known_valid, std::string& storage) {
  if (known_valid || is_valid_utf8(text)) return text;
  storage = decode_utf8_lossy(text);
  return storage;
}

}  // namespace

FilePath history_file_path() {
  const auto executable = executable_path();
  if (!executable || !executable->has_parent_path()) return FilePath(kFileName);
  return executable->parent_path() / kFileName;
}

HistoryEntry history_entry(const CheckResult& result, const Settings& settings, LocalMoment when) {
  HistoryEntry entry;
  entry.time = when.unix_seconds;
  entry.offset_minutes = when.offset_minutes;
  entry.g5 = technology_of(result.signal.figures_5g, result.signal.has_5g);
  entry.g4 = technology_of(result.signal.figures_4g, result.signal.has_4g);
  std::vector<std::string> failures;
  if (!result.signal.has_5g && !result.signal.lines.empty())
    failures.push_back(result.signal.lines[0]);
  if (result.devices) {
    entry.devices = static_cast<std::int64_t>(result.devices->size());
  } else {
    failures.push_back(result.devices.message());
  }
  for (const std::string& mac : settings.watch) {
    WatchedEntry watched{mac, std::nullopt, false};
    if (result.devices) {
      const auto device = std::find_if(result.devices->begin(), result.devices->end(),
                                       [&](const BoxDevice& d) { return d.mac == mac; });
      if (device == result.devices->end() || !device->connected) {
        watched.gone = true;
      } else {
        watched.signal = device->signal;
      }
    }
    entry.watched.push_back(std::move(watched));
  }
  entry.failure = joined(failures, kJoiner);
  entry.internet = result.internet;
  return entry;
}

std::string iso_time(std::int64_t unix_seconds, int offset_minutes) {
  const std::int64_t local = unix_seconds + std::int64_t{offset_minutes} * 60;
  std::int64_t days = local / 86400;
  std::int64_t seconds = local % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // Back from days to a civil date.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  const int offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  std::string year_text = decimal(year);
  if (year >= 0 && year_text.size() < 4) year_text.insert(0, 4 - year_text.size(), '0');
  return year_text + "-" + two_digits(month) + "-" + two_digits(day) + "T" +
         two_digits(seconds / 3600) + ":" + two_digits(seconds / 60 % 60) + ":" +
         two_digits(seconds % 60) + (offset_minutes < 0 ? "-" : "+") + two_digits(offset / 60) +
         ":" + two_digits(offset % 60);
}

std::optional<std::pair<std::int64_t, int>> parse_iso_time(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM" / "-HH:MM".
  if (text.size() != 20 && text.size() != 25) return std::nullopt;
  for (const std::size_t digit : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (text[digit] < '0' || text[digit] > '9') return std::nullopt;
  }
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
      text[16] != ':' || !read_int(text.substr(0, 4), year) ||
      !read_int(text.substr(5, 2), month) || !read_int(text.substr(8, 2), day) ||
      !read_int(text.substr(11, 2), hour) || !read_int(text.substr(14, 2), minute) ||
      !read_int(text.substr(17, 2), second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  int offset = 0;
  const std::string_view zone = text.substr(19);
  if (zone != "Z") {
    unsigned oh = 0, om = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' ||
        zone[1] == '-' || zone[4] == '-' || !read_int(zone.substr(1, 2), oh) ||
        !read_int(zone.substr(4, 2), om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = static_cast<int>(oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
  }
  const std::int64_t local =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return std::pair{local - std::int64_t{offset} * 60, offset};
}

std::string history_line(const HistoryEntry& entry) {
  std::string line = iso_time(entry.time, entry.offset_minutes);
  write_technology(line, entry.g5);
  write_technology(line, entry.g4);
  line += ',';
  if (entry.devices) line += decimal(*entry.devices);
  line += ',';
  append_text(line, watched_text(entry.watched));
  line += ',';
  append_text(line, joined_warnings(entry.warnings));
  line += ',';
  append_text(line, entry.failure);
  line += ',';
  line += internet_column(entry.internet);
  line += '\n';
  return line;
}

namespace {

// Into `entry`, a new one: false for a line that does not read.
bool read_line(std::string_view line, bool known_valid, Fields& fields, HistoryEntry& entry) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (find_byte(line, '\0') != std::string_view::npos) return false;
  // Lines written by a later version may have columns of their own at the end.
  if (!split_fields(line, fields) || fields.count < kOlderColumns) return false;
  const auto& f = fields.views;
  const auto time = parse_iso_time(f[column(HistoryColumn::time)]);
  if (!time) return false;
  entry.time = time->first;
  entry.offset_minutes = time->second;
  if (!read_technology(f, column(HistoryColumn::g5_first), entry.g5) ||
      !read_technology(f, column(HistoryColumn::g4_first), entry.g4))
    return false;
  if (const std::string_view devices_text = f[column(HistoryColumn::devices)];
      !devices_text.empty()) {
    std::int64_t devices = 0;
    if (!read_int(devices_text, devices) || devices < 0) return false;
    entry.devices = devices;
  }
  std::string mended;
  entry.watched =
      read_watched(valid_view(unmarked(f[column(HistoryColumn::watched)]), known_valid, mended));
  entry.warnings =
      split_warnings(valid_view(unmarked(f[column(HistoryColumn::warnings)]), known_valid, mended));
  entry.failure = valid_text(unmarked(f[column(HistoryColumn::failure)]), known_valid);
  if (fields.count > kOlderColumns)
    entry.internet = internet_state_of_column(f[column(HistoryColumn::internet)]);
  if (!known_valid) {
    for (std::string* text : {&entry.g5.band, &entry.g5.tower, &entry.g4.band, &entry.g4.tower}) {
      *text = valid_text(*text, false);
    }
  }
  return true;
}

}  // namespace

std::optional<HistoryEntry> parse_history_line(std::string_view line) {
  Fields fields;
  HistoryEntry entry;
  if (!read_line(line, /*known_valid*/ false, fields, entry)) return std::nullopt;
  return entry;
}

std::vector<HistoryEntry> parse_history(std::string_view text) {
  std::vector<HistoryEntry> entries;
  entries.reserve(text.size() / 120);
  const bool known_valid = is_valid_utf8(text);
  Fields fields;
  for (;;) {
    const std::size_t end = find_byte(text, '\n');
    if (end == std::string_view::npos) break;  // torn, or still being written
    // Read in its place: an entry is large, and moving each one in is a good part of the cost.
    if (!read_line(text.substr(0, end), known_valid, fields, entries.emplace_back()))
      entries.pop_back();
    text.remove_prefix(end + 1);
  }
  // A clock set back writes older times after newer ones: the charts want them in order.
  if (!std::is_sorted(
          entries.begin(), entries.end(),
          [](const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; })) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; });
  }
  return entries;
}

std::string history_export_text(const std::vector<HistoryEntry>& entries) {
  return std::string(kByteOrderMark) + history_text(entries);
}

}  // namespace kestrin
