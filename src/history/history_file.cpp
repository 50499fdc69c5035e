#include "history/history_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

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

// The bounds of the figures a box can measure, asked for once.
struct HistoryBounds {
  FigureBounds rsrp = figure_bounds(SignalFigure::rsrp);
  FigureBounds sinr = figure_bounds(SignalFigure::sinr);
  FigureBounds rsrq = figure_bounds(SignalFigure::rsrq);
};

// Only what a box can measure, in place: bars 0 to 5, the other figures within their bounds.
void keep_plausible(TechnologyEntry& t) {
  static const HistoryBounds bounds;
  if (t.bars) {
    t.bars = std::isfinite(*t.bars) ? std::optional(std::clamp(*t.bars, 0.0, 5.0)) : std::nullopt;
  }
  t.rsrp = within_bounds(t.rsrp, bounds.rsrp);
  t.sinr = within_bounds(t.sinr, bounds.sinr);
  t.rsrq = within_bounds(t.rsrq, bounds.rsrq);
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;

// The bytes of `eight` equal to `byte`, each marked by its top bit; the lowest mark is
// exact (marks above it may be false), which is all a search needs.
constexpr std::uint64_t byte_marks(std::uint64_t eight, char byte) {
  const std::uint64_t x = eight ^ (kOnes * static_cast<unsigned char>(byte));
  return (x - kOnes) & ~x & (kOnes << 7);
}

std::uint64_t eight_at(const char* at) {
  std::uint64_t eight = 0;
  std::memcpy(&eight, at, 8);
  return eight;
}

// Where `byte` first is in the text, eight bytes at a time: some C libraries (Wine's)
// look for a byte one at a time, and a full history is 8 MB of them.
std::size_t find_byte(std::string_view text, char byte) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= text.size(); i += 8) {
      if (const std::uint64_t marks = byte_marks(eight_at(text.data() + i), byte))
        return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
  }
  for (; i < text.size(); ++i) {
    if (text[i] == byte) return i;
  }
  return std::string_view::npos;
}

// Where the first comma or quote is from `i` on, or the line's end.
std::size_t comma_or_quote(std::string_view line, std::size_t i) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= line.size(); i += 8) {
      const std::uint64_t eight = eight_at(line.data() + i);
      if (const std::uint64_t marks = byte_marks(eight, ',') | byte_marks(eight, '"'))
        return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
  }
  for (; i < line.size(); ++i) {
    if (line[i] == ',' || line[i] == '"') return i;
  }
  return line.size();
}

// The fewest bytes a line that reads can have, its line feed included: a time in UTC
// ("2026-12-16T23:05:09Z") and the commas between the columns of the oldest lines.
constexpr std::size_t kShortestLine = 20 + (kOlderColumns - 1) + 1;

// How many lines of the text are long enough to read. Only those get room ahead: a file of
// empty or torn lines must not ask for an entry's room for every byte or two of it.
std::size_t count_long_lines(std::string_view text) {
  std::size_t count = 0;
  for (;;) {
    const std::size_t end = find_byte(text, '\n');
    if (end == std::string_view::npos) return count;
    if (end + 1 >= kShortestLine) ++count;
    text.remove_prefix(end + 1);
  }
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
      const std::size_t end = comma_or_quote(line, i);
      if (end < line.size() && line[end] == '"') return false;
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
bool plain_decimal(std::string_view text, double& value) {
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = at != end && *at == '-';
  at += negative;
  const char* const first = at;
  std::uint64_t digits = 0;
  for (; at != end && static_cast<unsigned>(*at - '0') < 10; ++at)
    digits = digits * 10 + static_cast<unsigned>(*at - '0');
  int decimals = 0;
  if (at != end && *at == '.' && end - at > 1) {
    for (++at; at != end && static_cast<unsigned>(*at - '0') < 10; ++at, ++decimals)
      digits = digits * 10 + static_cast<unsigned>(*at - '0');
    if (decimals == 0) return false;
  }
  const auto count = (at - first) - (decimals > 0);
  if (at != end || count == 0 || count > 15) return false;
  constexpr double kPowers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  value = static_cast<double>(digits);
  if (decimals > 0) value /= kPowers[decimals];
  if (negative) value = -value;
  return true;
}

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// A number of the file, kUnknown for none; one that is no finite number ("inf", "nan",
// 1e999, written by older versions) is unknown, anything else not a number makes the line
// damaged. (A NaN rather than an empty optional: the optional goes through memory.)
double read_number(std::string_view text, bool& ok) {
  double value = 0;
  if (text.empty()) return kUnknown;
  if (plain_decimal(text, value)) return value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    ok = false;
    return kUnknown;
  }
  if (error != std::errc() || !std::isfinite(value)) return kUnknown;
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
  TechnologyEntry t = entry;
  keep_plausible(t);
  for (const auto* value : {&t.bars, &t.rsrp, &t.sinr, &t.rsrq}) {
    line += ',';
    line += number_text(*value);
  }
  line += ',';
  append_text(line, t.band);
  line += ',';
  append_text(line, t.tower);
}

// Into its place, the figures made plausible there: the texts are not moved.
bool read_technology(const std::array<std::string_view, kColumns>& fields, std::size_t first,
                     TechnologyEntry& t) {
  bool ok = true;
  // An unknown figure reads as a NaN, which keep_plausible() leaves out.
  t.bars = read_number(fields[first], ok);
  t.rsrp = read_number(fields[first + 1], ok);
  t.sinr = read_number(fields[first + 2], ok);
  t.rsrq = read_number(fields[first + 3], ok);
  keep_plausible(t);
  t.band = unmarked(fields[first + 4]);
  t.tower = unmarked(fields[first + 5]);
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
    const std::size_t space = find_byte(text, ' ');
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
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const auto two = [&text](std::size_t at) {
    return static_cast<unsigned>(text[at] - '0') * 10 + static_cast<unsigned>(text[at + 1] - '0');
  };
  const int year = static_cast<int>(two(0) * 100 + two(2));
  const unsigned month = two(5), day = two(8), hour = two(11), minute = two(14), second = two(17);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  int offset = 0;
  const std::string_view zone = text.substr(19);
  if (zone != "Z") {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
      return std::nullopt;
    }
    for (const std::size_t digit : {1, 2, 4, 5}) {
      if (zone[digit] < '0' || zone[digit] > '9') return std::nullopt;
    }
    const unsigned oh = two(20), om = two(23);
    if (oh > 23 || om > 59) return std::nullopt;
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
// `known_valid`: the whole text is UTF-8; `may_hold_nul`: a NUL is somewhere in it.
bool read_line(std::string_view line, bool known_valid, bool may_hold_nul, Fields& fields,
               HistoryEntry& entry) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (may_hold_nul && find_byte(line, '\0') != std::string_view::npos) return false;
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
  if (!read_line(line, /*known_valid*/ false, /*may_hold_nul*/ true, fields, entry))
    return std::nullopt;
  return entry;
}

std::vector<HistoryEntry> parse_history(std::string_view text) {
  HistoryReader reader;
  reader.expect(text, text.size());
  reader.add(text);
  return reader.finish();
}

void HistoryReader::expect(std::string_view sample, std::uint64_t bytes) {
  if (sample.empty()) return;
  const std::size_t lines = count_long_lines(sample);
  if (bytes <= sample.size()) {
    entries_.reserve(entries_.size() + lines);
  } else {
    // Lines are alike in length, but leave room for some shorter ones.
    const double ratio = static_cast<double>(lines) / static_cast<double>(sample.size());
    entries_.reserve(entries_.size() +
                     static_cast<std::size_t>(ratio * static_cast<double>(bytes) * 1.03) + 64);
  }
}

void HistoryReader::add(std::string_view piece) {
  if (!unfinished_.empty()) {
    const std::size_t end = find_byte(piece, '\n');
    unfinished_.append(piece.substr(0, end == std::string_view::npos ? piece.size() : end + 1));
    if (end == std::string_view::npos) return;
    piece.remove_prefix(end + 1);
    add_lines(unfinished_);
    unfinished_.clear();
  }
  std::size_t last = piece.size();
  while (last > 0 && piece[last - 1] != '\n') --last;
  add_lines(piece.substr(0, last));
  unfinished_.assign(piece.substr(last));
}

void HistoryReader::add_lines(std::string_view text) {
  const bool known_valid = is_valid_utf8(text);
  const bool may_hold_nul = find_byte(text, '\0') != std::string_view::npos;
  Fields fields;
  for (;;) {
    const std::size_t end = find_byte(text, '\n');
    if (end == std::string_view::npos) break;
    // Read in its place: an entry is large, and moving each one in is a good part of the cost.
    if (!read_line(text.substr(0, end), known_valid, may_hold_nul, fields, entries_.emplace_back()))
      entries_.pop_back();
    text.remove_prefix(end + 1);
  }
}

std::vector<HistoryEntry> HistoryReader::finish() {
  unfinished_.clear();  // torn, or still being written
  std::vector<HistoryEntry> entries = std::move(entries_);
  entries_.clear();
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
