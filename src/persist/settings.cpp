/*
 * Turns the settings into key=value text and back, and moves that text to and from a file. Loading
 * starts from the defaults and applies the lines from top to bottom, so a later good value
 * replaces an earlier one, or joins it for the keys that gather a list. A number outside its range
 * leaves the field as it was. Saving builds the whole text in memory and hands it to replace_file
 * in one call. The helpers for watched MACs and names serve the loader too, so a MAC repeated in
 * the file still ends up in each list once.
 */
#include "persist/settings.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "base/unicode.h"
#include "internet/internet_settings.h"
#include "platform/executable.h"
#include "platform/file.h"

namespace kestrin {
namespace {

constexpr std::string_view kFileName = "Kestrin settings.txt";

// The file holds a few hundred bytes; anything this long is not one of ours, and reading
// it whole must not exhaust the memory.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The yes/no keys and the fields they set.
constexpr std::pair<std::string_view, bool Settings::*> kYesNoKeys[] = {
    {"warn_gone", &Settings::warn_gone},
    {"sound", &Settings::sound},
    {"popup", &Settings::popup},
    {"notification", &Settings::notification},
    {"start_with_windows", &Settings::start_with_windows},
    {"history", &Settings::history},
    {"allow_public_router", &Settings::allow_public_router},
};

// The sign is kept apart from the size, so that parse_weaker_than can treat "70" and "-70" alike.
struct Decimal {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

// An optional sign and one or more ASCII digits, nothing else, no larger than the limits.
std::optional<Decimal> read_decimal(std::string_view text, bool minus_allowed,
                                    std::uint64_t max_positive, std::uint64_t max_negative) {
  Decimal number;
  // Where no minus is allowed, a "-" stays in the text and fails the digit test below.
  if (!text.empty() && (text.front() == '+' || (minus_allowed && text.front() == '-'))) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Tested after the sign is gone, so a lone "+" is refused like empty text.
  if (text.empty()) return std::nullopt;
  const std::uint64_t limit = number.negative ? max_negative : max_positive;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number.magnitude = number.magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (number.magnitude > limit) return std::nullopt;
  }
  return number;
}

// Each carriage return and each line feed is replaced by itself, so a pair of them with " " as the
// replacement gives two blanks.
std::string without_line_breaks(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      out += replacement;
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view yes_no(bool on) { return on ? "yes" : "no"; }

// The internet check's and the weak signal's lines; false for any other key. An optional
// value is off when empty and keeps what an earlier line gave when it does not read.
bool apply_internet_line(Settings& settings, std::string_view key, std::string_view value) {
  constexpr std::pair<std::string_view, std::optional<std::uint32_t> Settings::*> kOptional[] = {
      {"weak_signal_bars", &Settings::weak_signal_bars},
      {"weak_signal_minutes", &Settings::weak_signal_minutes},
      {"restart_after_offline", &Settings::restart_after_offline},
  };
  // Entry i here parses the value for entry i of kOptional; a new key needs its parser at the same
  // position.
  constexpr Result<std::uint32_t> (*kParsers[])(std::string_view) = {
      parse_weak_signal_bars, parse_weak_signal_minutes, parse_restart_after_offline};
  for (std::size_t i = 0; i < std::size(kOptional); ++i) {
    if (key != kOptional[i].first) continue;
    if (value.empty()) {
      (settings.*kOptional[i].second).reset();
    } else if (const Result<std::uint32_t> number = kParsers[i](value)) {
      settings.*kOptional[i].second = *number;
    }
    // The key was recognised even if its value did not read, so the caller must not look further.
    return true;
  }
  if (key == "internet_check") {
    settings.internet_check = parse_yes(value);
  } else if (key == "internet_probe") {
    // Kept as written, a line that does not read too: the check says why it ignores it, and
    // the user's typo is not lost at the next save.
    if (!value.empty()) settings.internet_probes.push_back(without_line_breaks(value, ""));
  } else if (key == "internet_warn_after") {
    // A number that does not read keeps the default or what an earlier line gave.
    if (const Result<std::uint32_t> minutes = parse_internet_warn_after(value))
      settings.internet_warn_after = *minutes;
  } else {
    return false;
  }
  return true;
}

// Off is written as an empty value, which apply_internet_line reads back as off.
std::string optional_number(const std::optional<std::uint32_t>& value) {
  return value ? decimal(*value) : std::string();
}

// Probes get a line each in list order; the loader appends them as they come, which rebuilds the
// same order.
std::string internet_lines(const Settings& settings) {
  std::string text = fill("internet_check={}\n", {yes_no(settings.internet_check)});
  for (const std::string& probe : settings.internet_probes)
    text += fill("internet_probe={}\n", {without_line_breaks(probe, "")});
  text += fill("internet_warn_after={}\n", {decimal(settings.internet_warn_after)});
  text += fill("weak_signal_bars={}\n", {optional_number(settings.weak_signal_bars)});
  text += fill("weak_signal_minutes={}\n", {optional_number(settings.weak_signal_minutes)});
  text += fill("restart_after_offline={}\n", {optional_number(settings.restart_after_offline)});
  return text;
}

// A carriage return inside a value (not the one before a line feed, which ends the line)
// reads the way the file is written back, so that what loads saves and loads again the same.
void apply_line(Settings& settings, std::string_view key, std::string_view value) {
  if (apply_internet_line(settings, key, value)) return;
  for (const auto& [name, field] : kYesNoKeys) {
    if (key == name) {
      // Anything but yes turns the field off, even one that is on by default: "sound=1" gives
      // false.
      settings.*field = parse_yes(value);
      return;
    }
  }
  if (key == "router") {
    // An empty value is passed over because the router field must never be empty.
    if (!value.empty()) settings.router = std::string(value);
  } else if (key == "weaker_than") {
    if (const auto threshold = parse_weaker_than(value)) settings.weaker_than = *threshold;
  } else if (key == "every") {
    if (const auto every = parse_every(value)) settings.every = *every;
  } else if (key == "sound_bad") {
    settings.sound_bad = without_line_breaks(value, "");
  } else if (key == "sound_good") {
    settings.sound_good = without_line_breaks(value, "");
  } else if (key == "watch") {
    // Lower case matters here, since is_watched compares exactly.
    if (!value.empty()) set_watched(settings, to_lower(without_line_breaks(value, "")), true);
  } else if (key == "restart_daily") {
    // Empty is off; a value that does not read keeps what an earlier line gave.
    if (value.empty()) {
      settings.restart_daily.reset();
    } else if (const auto daily = parse_restart_daily(value)) {
      settings.restart_daily = *daily;
    }
  } else if (key == "restart_after_lost") {
    if (value.empty()) {
      settings.restart_after_lost.reset();
    } else if (const auto minutes = parse_restart_after_lost(value)) {
      settings.restart_after_lost = *minutes;
    }
  } else if (key == "auto_restart") {
    // The upper limit is the largest std::int64_t, so the cast below cannot give a negative time.
    const auto time = read_decimal(value, /*minus_allowed=*/false, 0x7FFF'FFFF'FFFF'FFFFull, 0);
    if (time) add_auto_restart(settings, static_cast<std::int64_t>(time->magnitude));
  } else if (key == "box_id") {
    settings.box_id = without_line_breaks(value, "");
  } else if (key == "name") {
    // Only the first bar separates, so a name may hold bars itself: "aa:bb|Tom|TV" names aa:bb
    // "Tom|TV". A line with no bar is skipped.
    const std::size_t bar = value.find('|');
    if (bar == std::string_view::npos) return;
    // An empty name after the bar removes the name an earlier line gave this MAC, because set_name
    // erases before it adds.
    set_name(settings, to_lower(trim(without_line_breaks(value.substr(0, bar), ""))),
             without_line_breaks(value.substr(bar + 1), " "));
  }
}

Settings settings_from_text(std::string_view text) {
  Settings settings = default_settings();
  // Left in place, the mark would become part of the first key, and that line would match nothing.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    // The last line may lack a line feed; find then gives npos, which min turns into the text's
    // size. For "every=30" end is 8, and end + 1 is cut back to 8 below, as remove_prefix must not
    // go past the end.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);

    // Split at the first equals sign, so a value may contain more of them, as a probe's URL can.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    apply_line(settings, trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
  }
  return settings;
}

// Optional values that are off still get their line, with nothing after the equals sign. A new
// field needs a line here and a matching key in the apply functions, or it is lost at the next
// load.
std::string settings_text(const Settings& settings) {
  std::string text;
  text += fill("router={}\n", {settings.router});
  text += fill("weaker_than={}\n", {decimal(settings.weaker_than)});
  text += fill("every={}\n", {decimal(settings.every)});
  text += fill("warn_gone={}\n", {yes_no(settings.warn_gone)});
  text += fill("sound={}\n", {yes_no(settings.sound)});
  text += fill("sound_bad={}\n", {without_line_breaks(settings.sound_bad, "")});
  text += fill("sound_good={}\n", {without_line_breaks(settings.sound_good, "")});
  text += fill("popup={}\n", {yes_no(settings.popup)});
  text += fill("notification={}\n", {yes_no(settings.notification)});
  text += fill("start_with_windows={}\n", {yes_no(settings.start_with_windows)});
  // MACs come from the box: a line break in one must not start a line of its own.
  for (const std::string& mac : settings.watch) {
    text += fill("watch={}\n", {without_line_breaks(mac, "")});
  }
  for (const DeviceName& entry : settings.names) {
    text += fill("name={}|{}\n",
                 {without_line_breaks(entry.mac, ""), without_line_breaks(entry.name, " ")});
  }
  // Later additions come after the lines of the first version, which older copies read alone.
  text += fill("history={}\n", {yes_no(settings.history)});
  text +=
      fill("restart_daily={}\n",
           {settings.restart_daily ? restart_daily_text(*settings.restart_daily) : std::string()});
  text +=
      fill("restart_after_lost={}\n",
           {settings.restart_after_lost ? decimal(*settings.restart_after_lost) : std::string()});
  // Oldest stored first, so that add_auto_restart rebuilds the same list on loading.
  for (const std::int64_t time : settings.auto_restarts)
    text += fill("auto_restart={}\n", {decimal(time)});
  if (!settings.box_id.empty())
    text += fill("box_id={}\n", {without_line_breaks(settings.box_id, "")});
  // False is the default, so leaving the line out reads back the same.
  if (settings.allow_public_router) text += "allow_public_router=yes\n";
  // Watching the internet and a weak signal: kept together, after every other line.
  text += internet_lines(settings);
  return text;
}

}  // namespace

Settings default_settings() { return Settings{}; }

FilePath settings_file_path() {
  const auto executable = executable_path();
  // The bare name is a relative path, so the file is then looked for in the current directory.
  if (!executable || !executable->has_parent_path()) return FilePath(kFileName);
  return executable->parent_path() / kFileName;
}

Settings load_settings() { return load_settings(settings_file_path()); }

// Drops the unreadable flag; a caller that may save over the file later needs read_settings_file
// instead.
Settings load_settings(const FilePath& path) { return read_settings_file(path).settings; }

LoadedSettings read_settings_file(const FilePath& path) {
  const auto bytes = read_file(path, kMaxFileBytes);
  if (!bytes) {
    // Tells a missing file, which may simply be created, from one that is there but did not read.
    return {default_settings(), file_may_exist(path)};
  }
  // Damaged bytes do not count as unreadable: the lines were still read, so the flag stays false.
  if (!is_valid_utf8(*bytes)) return {settings_from_text(decode_utf8_lossy(*bytes)), false};
  return {settings_from_text(*bytes), false};
}

FilePath unreadable_copy_path(const FilePath& path) {
  FilePath copy = path;
  // += lengthens the file name itself, where / would add a path level below it.
  copy += ".bad";
  return copy;
}

MaybeMessage keep_unreadable_settings(const FilePath& path) {
  return copy_file_over(path, unreadable_copy_path(path));
}

MaybeMessage save_settings(const Settings& settings) {
  return save_settings(settings, settings_file_path());
}

MaybeMessage save_settings(const Settings& settings, const FilePath& path) {
  return save_settings(settings, path, *native_file_steps());
}

// The other two overloads fill in the path and the native file steps, then end here.
MaybeMessage save_settings(const Settings& settings, const FilePath& path, FileSteps& steps) {
  if (auto error = replace_file(path, settings_text(settings), steps)) {
    return fill("Your settings couldn't be saved ({}).", {*error});
  }
  return std::nullopt;
}

// Blanks around the number and a leading "+" are accepted, a unit is not: " 30 " gives 30, while
// "30s", "9" and "3601" give nothing.
std::optional<std::uint32_t> parse_every(std::string_view text) {
  const auto number = read_decimal(trim(text), /*minus_allowed=*/false, 0xFFFF'FFFFu, 0);
  if (!number || number->magnitude < 10 || number->magnitude > 3600) return std::nullopt;
  return static_cast<std::uint32_t>(number->magnitude);
}

std::optional<std::int32_t> parse_weaker_than(std::string_view text) {
  text = trim(text);
  while (text.ends_with("dBm")) text.remove_suffix(3);
  // Trimmed again for the blank before the unit: "-70 dBm" becomes "-70 " and then "-70". The unit
  // must be spelled exactly so; "dbm" is left in and fails as a non-digit.
  const auto number = read_decimal(trim(text), /*minus_allowed=*/true, 0x7FFF'FFFFu, 0x8000'0000u);
  // Thresholds are always below zero; "70" and "+70" mean -70 as well.
  if (!number || number->magnitude < 20 || number->magnitude > 100) return std::nullopt;
  return -static_cast<std::int32_t>(number->magnitude);
}

// Case and surrounding blanks do not matter. Empty or misspelt text is simply false, so a caller
// cannot tell a typo from "no".
bool parse_yes(std::string_view text) { return ascii_lower(trim(text)) == "yes"; }

// Takes off AM or PM first, then splits at the colon, and converts to 24 hours last. "4:30 PM"
// leaves "4:30", hour 4 becomes 16, and the result is 16 * 60 + 30 = 990.
std::optional<int> parse_restart_daily(std::string_view text) {
  text = trim(text);
  // A 12-hour time ends in AM or PM (any case, a blank before it or not).
  std::optional<bool> afternoon;
  const std::string lower = ascii_lower(text);
  if (lower.ends_with("am") || lower.ends_with("pm")) {
    afternoon = lower.ends_with("pm");
    text = trim(text.substr(0, text.size() - 2));
  }
  const std::size_t colon = text.find(':');
  // Without a colon, substr up to npos is the whole text, so "4 PM" has the hour "4".
  const std::string_view hour_text = text.substr(0, colon);
  const std::string_view minute_text =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  // Minutes are two digits; a 12-hour time may leave them out ("4 AM").
  if (colon == std::string_view::npos ? !afternoon : minute_text.size() != 2) return std::nullopt;
  // read_decimal takes a leading "+", so "+4" would pass as an hour if it were not refused here;
  // the minutes get the same test below.
  if (hour_text.empty() || hour_text.size() > 2 || hour_text.front() == '+') return std::nullopt;
  const auto hour = read_decimal(hour_text, false, 99, 0);
  // Empty minutes get this far only for a 12-hour time without a colon, and count as zero.
  const auto minute = minute_text.empty() ? std::optional<Decimal>(Decimal{})
                                          : read_decimal(minute_text, false, 99, 0);
  if (!hour || !minute || minute_text.starts_with('+') || minute->magnitude > 59)
    return std::nullopt;
  std::uint64_t hours = hour->magnitude;
  if (afternoon) {
    if (hours < 1 || hours > 12) return std::nullopt;
    // The remainder turns 12 into 0, so 12 AM is hour 0, 12 PM is hour 12 and 4 PM is hour 16.
    hours = hours % 12 + (*afternoon ? 12 : 0);
  } else if (hours > 23) {
    return std::nullopt;
  }
  return static_cast<int>(hours * 60 + minute->magnitude);
}

// Expects 0 to 1439, the range parse_restart_daily returns. 245 gives 4 hours and 5 minutes, each
// padded to two digits: "04:05".
std::string restart_daily_text(int minutes_after_midnight) {
  const int hours = minutes_after_midnight / 60;
  const int minutes = minutes_after_midnight % 60;
  return fill("{}{}:{}{}",
              {hours < 10 ? "0" : "", decimal(hours), minutes < 10 ? "0" : "", decimal(minutes)});
}

std::optional<std::uint32_t> parse_restart_after_lost(std::string_view text) {
  const auto number = read_decimal(trim(text), /*minus_allowed=*/false, 0xFFFF'FFFFu, 0);
  // The range test also makes the cast below lossless.
  if (!number || number->magnitude < 5 || number->magnitude > 1440) return std::nullopt;
  return static_cast<std::uint32_t>(number->magnitude);
}

void add_auto_restart(Settings& settings, std::int64_t utc_seconds) {
  auto& times = settings.auto_restarts;
  times.push_back(utc_seconds);
  // The size test must come first: with fewer than three times, end() - 3 would lie before the
  // beginning. With four, it points at the second, so just the first is erased.
  if (times.size() > kKeptAutoRestarts) times.erase(times.begin(), times.end() - kKeptAutoRestarts);
}

void set_watched(Settings& settings, std::string_view mac, bool on) {
  // Erasing first keeps a MAC from being listed twice; watching it again moves it to the end, and
  // turning off one that is not listed changes nothing.
  std::erase(settings.watch, mac);
  if (on) settings.watch.emplace_back(mac);
}

// Compares byte for byte, so the MAC must be in the same letter case as the stored one.
bool is_watched(const Settings& settings, std::string_view mac) {
  return std::find(settings.watch.begin(), settings.watch.end(), mac) != settings.watch.end();
}

// Returns a copy, which stays valid when the names change later.
std::optional<std::string> name_of(const Settings& settings, std::string_view mac) {
  for (const DeviceName& entry : settings.names) {
    if (entry.mac == mac) return entry.name;
  }
  return std::nullopt;
}

void set_name(Settings& settings, std::string_view mac, std::string_view name) {
  std::erase_if(settings.names, [&](const DeviceName& entry) { return entry.mac == mac; });
  name = trim(name);
  // A blank name is not stored, so setting one just removes the MAC's entry. A renamed MAC moves
  // to the end of the list.
  if (!name.empty()) settings.names.push_back({std::string(mac), std::string(name)});
}

}  // namespace kestrin
