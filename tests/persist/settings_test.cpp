/*
 * Checks how the settings file is read and written, by putting text on disk and loading it, or by
 * saving settings and comparing the exact bytes. Reading tests mostly go through load_text and
 * compare whole Settings with defaults_with, so a field that a case doesn't name must come out at
 * its default. Saving tests load the file again, because some values change on the way out, such
 * as those with line breaks in them. The parsers and the list helpers are also called directly,
 * without a file. PrintTo stands outside the unnamed namespace, where GoogleTest finds it by
 * argument-dependent lookup.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "base/text.h"
#include "persist/settings.h"
#include "platform/executable.h"
#include "temp_folder.h"

namespace kestrin {

// Failures show the settings field by field.
void PrintTo(const Settings& s, std::ostream* out) {
  *out << "{router=" << s.router << " weaker_than=" << s.weaker_than << " every=" << s.every
       << " warn_gone=" << s.warn_gone << " sound=" << s.sound << " sound_bad=" << s.sound_bad
       << " sound_good=" << s.sound_good << " popup=" << s.popup << " notification=" << s.notification
       << " start_with_windows=" << s.start_with_windows << " watch=[";
  // The separator follows each entry, so an empty entry or a stray space shows up in the failure
  // message.
  for (const auto& mac : s.watch) *out << mac << ";";
  *out << "] names=[";
  for (const auto& entry : s.names) *out << entry.mac << "|" << entry.name << ";";
  *out << "]}";
}

namespace {

using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// Lets `change` edit a fresh copy of the defaults, so an expected value names just what differs.
// `change` has to take Settings&; a lambda taking it by value would compile and leave the defaults
// as they were.
template <class Change>
Settings defaults_with(Change change) {
  Settings settings = default_settings();
  change(settings);
  return settings;
}

// Loads `text` as the whole content of a settings file. Each call has a folder of its own, so no
// case sees another's file; the folder goes away on return, which is fine because the settings are
// returned by value. The bytes are written in binary mode, so carriage returns and broken UTF-8
// reach the loader as given.
Settings load_text(const std::string& text) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  write_bytes(path, text);
  return load_settings(path);
}

// Loading has no error result here: a missing file, a folder and text without one usable line all
// end in the defaults.
TEST(SettingsFile, NothingUsableGivesTheDefaults) {
  TempFolder folder;
  EXPECT_EQ(load_settings(folder.path() / "Kestrin settings.txt"), default_settings()) << "no file";
  EXPECT_EQ(load_settings(folder.path()), default_settings()) << "a folder in its place";

  // Keys are matched with their case, so "Router" and "ROUTER" are as unknown as "colour". The
  // last line has an empty key and is skipped too.
  const std::string texts[] = {
      "",
      "\n\n\r\n",
      "no equals sign\nRouter=10.0.0.1\nROUTER=10.0.0.2\ncolour=blue\n=10.0.0.3\n",
  };
  for (const auto& text : texts) EXPECT_EQ(load_text(text), default_settings()) << text;
}

// A name typed in another program and saved in a Windows code page ("Café" with the one
// byte 0xE9) must not cost the user the rest of the file.
TEST(SettingsFile, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
  // Each bad byte becomes one U+FFFD, so the pair in sound_bad gives two. 0xE9 would start a
  // three-byte character, but the line feed after it must not be swallowed, or the name of cc:dd
  // would be lost with its line.
  const Settings expected = defaults_with([](Settings& s) {
    s.router = "10.0.0.1";
    s.sound_bad = "C:\\\xEF\xBF\xBD\xEF\xBF\xBD.wav";  // \xC0\xAF: two bytes that never start a character
    s.watch = {"aa:bb"};
    s.names = {{"aa:bb", "Caf\xEF\xBF\xBD"}, {"cc:dd", "\xEF\xBF\xBD"}};
  });
  EXPECT_EQ(load_text("router=10.0.0.1\nsound_bad=C:\\\xC0\xAF.wav\nwatch=aa:bb\nname=aa:bb|Caf\xE9\nname=cc:dd|\xFF\n"),
            expected);
}

// `unreadable` tells a file that is there but can't be used from one that is missing. Both give
// default settings, but only the first has something to lose when the next save replaces it.
TEST(SettingsFile, AFileThereButUnreadableIsKeptBeforeItIsSavedOver) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  EXPECT_FALSE(read_settings_file(path).unreadable) << "no file is nothing to keep";
  write_bytes(path, "every=30\n");
  const LoadedSettings readable = read_settings_file(path);
  EXPECT_FALSE(readable.unreadable);
  EXPECT_EQ(readable.settings.every, 30u);

  // Longer than any settings file: not read, and kept whole.
  const std::string huge = "every=30\n" + std::string(17 * 1024 * 1024, '#');
  // The text begins with a valid every=30, so the defaults expected below show that no part of an
  // oversized file is used, not even its first line.
  write_bytes(path, huge);
  const LoadedSettings unreadable = read_settings_file(path);
  EXPECT_TRUE(unreadable.unreadable);
  EXPECT_EQ(unreadable.settings, default_settings());
  // A copy from an earlier time is already in the way; keeping the file must replace it rather
  // than fail.
  write_bytes(unreadable_copy_path(path), "an older copy");
  ASSERT_EQ(keep_unreadable_settings(path), std::nullopt);
  EXPECT_EQ(unreadable_copy_path(path), folder.path() / "Kestrin settings.txt.bad");
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would put both strings of 17 MiB into the failure
  // message.
  EXPECT_TRUE(read_bytes(unreadable_copy_path(path)) == huge);

  // A folder in its place can be neither read nor copied.
  const auto folder_path = folder.path() / "sub";
  std::filesystem::create_directory(folder_path);
  EXPECT_TRUE(read_settings_file(folder_path).unreadable);
  EXPECT_NE(keep_unreadable_settings(folder_path), std::nullopt);
}

// For keys with one value, the last valid line wins and an invalid one leaves the earlier value
// alone. Lists build up line by line instead.
TEST(SettingsFile, ReadingRules) {
  struct Case {
    std::string text;
    Settings expected;
  };
  // In the first case 90 is taken, then 5 and 3601 fall outside 10 to 3600, and the rest aren't
  // plain numbers: "90=1" is split at its first equals sign only, leaving "90=1" as the value. So
  // 90 survives all six lines after it.
  const Case cases[] = {
      {"every=90\nevery=5\nevery=3601\nevery=-60\nevery=sixty\nevery=\nevery=90=1",
       defaults_with([](Settings& s) { s.every = 90; })},
      {"every=+90", defaults_with([](Settings& s) { s.every = 90; })},
      {"every= 0090 ", defaults_with([](Settings& s) { s.every = 90; })},
      {"weaker_than=-80\nweaker_than=70", defaults_with([](Settings& s) { s.weaker_than = -70; })},
      {"weaker_than=-70 dBm\nweaker_than=+85dBm",
       defaults_with([](Settings& s) { s.weaker_than = -85; })},
      {"weaker_than=-80\nweaker_than=-19\nweaker_than=-101\nweaker_than=-75 dbm",
       defaults_with([](Settings& s) { s.weaker_than = -80; })},
      {"sound=YES\npopup=no\nnotification=true\nwarn_gone=\nstart_with_windows=\t yEs ",
       defaults_with([](Settings& s) {
         // For yes/no keys there is no invalid value: whatever isn't "yes" after trimming, in any
         // case, means no. That is why "true" and an empty value turn settings off here instead of
         // leaving the default. sound=YES matches its default and needs no mention.
         s.popup = s.notification = s.warn_gone = false;
         s.start_with_windows = true;
       })},
      {"sound=1", defaults_with([](Settings& s) { s.sound = false; })},
      // "history" reads like the other yes/no keys; an older file without it keeps the history.
      {"history=no", defaults_with([](Settings& s) { s.history = false; })},
      {"history=no\nhistory=Yes", default_settings()},
      {"router=", default_settings()},
      {"router = 10.0.0.1 ", defaults_with([](Settings& s) { s.router = "10.0.0.1"; })},
      {"router=10.0.0.1\nrouter=\n router\t=\xC2\xA0"
       "box.lan\xE3\x80\x80",  // no-break and ideographic spaces
       defaults_with([](Settings& s) { s.router = "box.lan"; })},
      {"sound_bad= C:\\Sounds\\a = b.wav \nsound_good=x.wav\nsound_good=",
       defaults_with([](Settings& s) { s.sound_bad = "C:\\Sounds\\a = b.wav"; })},
      {"watch=AA:BB:CC:DD:EE:FF\nwatch=11:22:33:44:55:66\nwatch=aa:bb:cc:dd:ee:ff\nwatch=\nwatch= ",
       defaults_with([](Settings& s) {
         // MACs are lower-cased on reading, so the first and third lines name the same device. The
         // repeat moves it behind 11:22:33:44:55:66, and the two blank values add nothing.
         s.watch = {"11:22:33:44:55:66", "aa:bb:cc:dd:ee:ff"};
       })},
      {"name=AA:BB:CC:DD:EE:FF|Kitchen TV", defaults_with([](Settings& s) {
         // Only the MAC is lower-cased; the name keeps its capitals.
         s.names = {{"aa:bb:cc:dd:ee:ff", "Kitchen TV"}};
       })},
      {"name=AA:BB:CC:DD:EE:FF|Kitchen TV\nname=aa:bb:cc:dd:ee:ff|", default_settings()},
      {"name=x|a|b\nname=no bar\nname= Y |  Den \nname=z| ", defaults_with([](Settings& s) {
         // The first bar ends the MAC, so later bars belong to the name: "x|a|b" gives "a|b". Both
         // sides are trimmed. A line without a bar is skipped, and so is z, whose name is blank
         // after trimming.
         s.names = {{"x", "a|b"}, {"y", "Den"}};
       })},
      {"name=AA:01|Desk\nname=bb:02|TV\nname=aa:01|Laptop", defaults_with([](Settings& s) {
         // AA:01 and aa:01 are one device. Its later name replaces "Desk" and takes the place at
         // the end, after TV.
         s.names = {{"bb:02", "TV"}, {"aa:01", "Laptop"}};
       })},
      // Restarting the box by itself: empty is off, a bad value keeps the earlier one; the
      // restart times keep the three stored last, in the order they were stored (a clock
      // set back makes a newer restart's time smaller).
      {"restart_daily=4:30 PM\nrestart_daily=25:00\nrestart_after_lost=30\nrestart_after_lost=4",
       defaults_with([](Settings& s) {
         // Stored as minutes after midnight: 4:30 PM is 16 * 60 + 30 = 990. 25:00 is no time of
         // day and 4 is below the minimum of 5, so both earlier values stay.
         s.restart_daily = 16 * 60 + 30;
         s.restart_after_lost = 30;
       })},
      {"restart_daily=04:00\nrestart_daily=\nrestart_after_lost=15\nrestart_after_lost= ",
       default_settings()},
      {"auto_restart=400\nauto_restart=100\nauto_restart=-5\nauto_restart=300\nauto_restart="
       "x\nauto_restart=200",
       defaults_with([](Settings& s) {
         // -5 and x are refused, which leaves 400, 100, 300, 200. The oldest line, 400, is dropped
         // to keep three; sorting by value would have dropped 100 instead.
         s.auto_restarts = {100, 300, 200};
       })},
      // Watching the internet: probe lines kept as written (a bad one too, for the check to
      // name), optional numbers empty when off, a bad number keeping the earlier value.
      {"internet_check=YES\ninternet_probe=http://a/x|A\ninternet_probe=\ninternet_probe=nonsense\n"
       "internet_warn_after=10\ninternet_warn_after=61\nweak_signal_bars=1\nweak_signal_bars=6\n"
       "weak_signal_minutes=30\nrestart_after_offline=20\nrestart_after_offline=4",
       defaults_with([](Settings& s) {
         // 61, 6 and 4 are out of range for their keys, so 10, 1 and 20 stay. In the case after
         // this one, empty values switch the optional numbers off again, while
         // internet_warn_after=0 is refused and leaves the default of 3.
         s.internet_check = true;
         s.internet_probes = {"http://a/x|A", "nonsense"};
         s.internet_warn_after = 10;
         s.weak_signal_bars = 1;
         s.weak_signal_minutes = 30;
         s.restart_after_offline = 20;
       })},
      {"weak_signal_bars=2\nweak_signal_bars=\nweak_signal_minutes=10\nweak_signal_minutes=\n"
       "restart_after_offline=15\nrestart_after_offline=\ninternet_check=true\ninternet_warn_after=0",
       default_settings()},
      // A byte-order mark, as Notepad may write one, and a last line without a line feed.
      {"\xEF\xBB\xBFrouter=10.0.0.1\nevery=30", defaults_with([](Settings& s) {
         // The mark has to be removed before the key is compared, or the first line would be an
         // unknown key and the router would stay at its default.
         s.router = "10.0.0.1";
         s.every = 30;
       })},
  };
  // The text is added to the message because the cases have no names of their own.
  for (const auto& c : cases) EXPECT_EQ(load_text(c.text), c.expected) << c.text;
}

// The same lines must load alike with either line ending.
TEST(SettingsFile, CarriageReturnsBelongToTheLineEnding) {
  const std::string text =
      "router=10.0.0.1\nweaker_than=-80\nevery=120\nwarn_gone=no\nsound=yes\nsound_bad=a.wav\n"
      "watch=aa:bb\nname=aa:bb|Laptop\nname=cc:dd|\n";
  std::string crlf;
  // Puts a carriage return before each line feed and copies the other characters.
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  // The line for cc:dd has an empty name and so leaves no entry, also when a carriage return
  // follows the bar.
  const Settings expected = defaults_with([](Settings& s) {
    s.router = "10.0.0.1";
    s.weaker_than = -80;
    s.every = 120;
    s.warn_gone = false;
    s.sound_bad = "a.wav";
    s.watch = {"aa:bb"};
    s.names = {{"aa:bb", "Laptop"}};
  });
  EXPECT_EQ(load_text(text), expected);
  EXPECT_EQ(load_text(crlf), expected);
}

// Found by fuzzing: a lone carriage return inside a value loaded as it stood, but the file
// is written without it, so the settings saved loaded back otherwise.
TEST(SettingsFile, ALoneCarriageReturnReadsTheWayItIsWrittenBack) {
  // What happens to the carriage return depends on the key. Sound paths and MACs drop it, so
  // "AA\r:BB" equals the aa:bb on the next line and one entry remains. Inside a name it becomes a
  // space, and at the edges it is trimmed. The router keeps it.
  const std::pair<std::string, Settings> cases[] = {
      {"sound_bad=a\rb.wav\nsound_good=c\r\r.wav\n", defaults_with([](Settings& s) {
         s.sound_bad = "ab.wav";
         s.sound_good = "c.wav";
       })},
      {"watch=AA\r:BB\nwatch=aa:bb\r\n", defaults_with([](Settings& s) { s.watch = {"aa:bb"}; })},
      {"name=aa\r:bb|Kitchen\rTV\nname=cc:dd \r|\rTV\r\n",
       defaults_with([](Settings& s) { s.names = {{"aa:bb", "Kitchen TV"}, {"cc:dd", "TV"}}; })},
      {"router=box\r.lan\n", defaults_with([](Settings& s) { s.router = "box\r.lan"; })},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    TempFolder folder;
    const auto path = folder.path() / "Kestrin settings.txt";
    write_bytes(path, text);
    const Settings loaded = load_settings(path);
    EXPECT_EQ(loaded, expected);
    // Saves over the file just read: whatever loading lets through must survive being written and
    // loaded once more.
    ASSERT_EQ(save_settings(loaded, path), std::nullopt);
    EXPECT_EQ(load_settings(path), loaded);
  }
}

TEST(SettingsFile, Parsers) {
  // Accepts 10 to 3600, both ends included, with an optional plus sign, leading zeros and
  // surrounding spaces, among them the no-break space. 4294967356 is 2^32 + 60 and would wrap to a
  // valid 60 in 32 bits, so overflow has to be refused before the range check.
  const std::pair<std::string, std::optional<std::uint32_t>> every[] = {
      {"60", 60},       {"10", 10},          {"3600", 3600},        {"+90", 90},
      {" 0090 ", 90},   {"\t60\xC2\xA0", 60}, {"9", {}},              {"3601", {}},
      {"0", {}},        {"-60", {}},         {"sixty", {}},         {"", {}},
      {"+", {}},        {"++60", {}},        {"6 0", {}},           {"60s", {}},
      {"0x3C", {}},     {"4294967356", {}},  {"99999999999999999999999", {}},
  };
  for (const auto& [text, value] : every) EXPECT_EQ(parse_every(text), value) << text;

  // The sign doesn't matter: 70, +70 and -70 all mean -70, and the size must lie between 20 and
  // 100. The unit is optional but must be spelled "dBm". -2147483648 is the value whose positive
  // counterpart doesn't fit in 32 bits, so it checks that changing the sign can't overflow into an
  // accepted number.
  const std::pair<std::string, std::optional<std::int32_t>> weaker_than[] = {
      {"-70", -70},       {"70", -70},        {"+70", -70},          {"-70 dBm", -70},
      {"-70dBm", -70},    {"+70dBm", -70},    {"-70dBmdBm", -70},    {" -85 dBm ", -85},
      {"-20", -20},       {"20", -20},        {"-100", -100},        {"100", -100},
      {"-19", {}},        {"-101", {}},       {"0", {}},             {"-70 dbm", {}},
      {"-70 dBm dBm", {}}, {"dBm", {}},       {"-", {}},             {"", {}},
      {"--70", {}},       {"- 70", {}},       {"-70.0", {}},         {"-2147483648", {}},
      {"2147483648", {}}, {"-99999999999999999999", {}},
  };
  for (const auto& [text, value] : weaker_than) EXPECT_EQ(parse_weaker_than(text), value) << text;

  // Returns a plain bool, so a caller can't tell "no" from nonsense.
  const std::pair<std::string, bool> yes[] = {
      {"yes", true},  {"YES", true},  {" Yes\t", true}, {"yEs\r", true}, {"no", false},   {"true", false},
      {"1", false},   {"", false},    {"yess", false},  {"y es", false}, {"ye", false},
  };
  for (const auto& [text, value] : yes) EXPECT_EQ(parse_yes(text), value) << text;

  // The result is minutes after midnight. With AM or PM the hour runs from 1 to 12, and 12 counts
  // as zero: 12:15 AM is 15, 12:15 PM is 12 * 60 + 15 = 735. Minutes may be left out only with AM
  // or PM, so "4 PM" is taken and "4" is not. When given, they need two digits.
  const std::pair<std::string, std::optional<int>> daily[] = {
      {"04:00", 240},   {"4:00", 240},     {" 23:59 ", 1439}, {"00:00", 0},     {"4:00 AM", 240},
      {"4:00am", 240},  {"4 PM", 960},     {"12:15 AM", 15},  {"12:15 PM", 735}, {"11:59 pm", 1439},
      {"24:00", {}},    {"4:60", {}},      {"4:5", {}},       {"4", {}},       {"13:00 PM", {}},
      {"0:30 AM", {}},  {"+4:00", {}},     {"4:+5", {}},      {"004:00", {}},  {"", {}},
      {"4.00", {}},     {"four", {}},      {"-4:00", {}},     {"AM", {}},
  };
  for (const auto& [text, value] : daily) EXPECT_EQ(parse_restart_daily(text), value) << text;
  // The text is always in the 24-hour form with two digits for the hour, a form the parser above
  // accepts, so a saved time can be loaded again.
  EXPECT_EQ(restart_daily_text(240), "04:00");
  EXPECT_EQ(restart_daily_text(1439), "23:59");

  // Five minutes to 1440, which is a whole day. A unit after the number is refused, unlike the dBm
  // of weaker_than.
  const std::pair<std::string, std::optional<std::uint32_t>> lost[] = {
      {"5", 5}, {"1440", 1440}, {" 15 ", 15}, {"4", {}}, {"1441", {}}, {"-15", {}}, {"15 minutes", {}}, {"", {}},
  };
  for (const auto& [text, value] : lost) EXPECT_EQ(parse_restart_after_lost(text), value) << text;
}

// These helpers change the lists in memory. They keep one entry for each MAC, with the latest
// change last, the same order that repeated lines in a file produce.
TEST(SettingsFile, WatchedDevicesAndNames) {
  Settings s;
  set_watched(s, "aa:01", true);
  set_watched(s, "bb:02", true);
  set_watched(s, "aa:01", true);  // watching again moves it to the end
  EXPECT_EQ(s.watch, (std::vector<std::string>{"bb:02", "aa:01"}));
  // Nothing matches, so nothing is removed. Loading lower-cases MACs, so a caller has to pass
  // lower case to reach an entry that came from the file.
  set_watched(s, "BB:02", false);  // MACs compare byte for byte
  // Removing a device that isn't on the list is no error.
  set_watched(s, "cc:03", false);
  EXPECT_EQ(s.watch, (std::vector<std::string>{"bb:02", "aa:01"}));
  set_watched(s, "bb:02", false);
  EXPECT_EQ(s.watch, (std::vector<std::string>{"aa:01"}));
  EXPECT_TRUE(is_watched(s, "aa:01"));
  EXPECT_FALSE(is_watched(s, "AA:01"));
  EXPECT_FALSE(is_watched(s, "bb:02"));

  // The name is trimmed before it is stored, of the ideographic space at its end as well.
  set_name(s, "aa:01", " \tLaptop\xE3\x80\x80");
  set_name(s, "bb:02", "TV");
  set_name(s, "aa:01", "Desk");  // renaming moves it to the end
  EXPECT_EQ(s.names, (std::vector<DeviceName>{{"bb:02", "TV"}, {"aa:01", "Desk"}}));
  // A name that is blank after trimming removes the entry, as an empty name in the file does.
  set_name(s, "bb:02", " \r\n");
  EXPECT_EQ(s.names, (std::vector<DeviceName>{{"aa:01", "Desk"}}));
  EXPECT_EQ(name_of(s, "aa:01"), "Desk");
  EXPECT_EQ(name_of(s, "AA:01"), std::nullopt);
  EXPECT_EQ(name_of(s, "bb:02"), std::nullopt);
}

// Saves settings that differ from the defaults in most fields and pins the file byte for byte,
// then loads them back.
TEST(SettingsFile, RoundTrip) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  Settings s;
  s.router = "gateway.lan";
  s.weaker_than = -85;
  s.every = 3600;
  s.warn_gone = s.sound = s.popup = s.notification = false;
  s.start_with_windows = true;
  s.history = false;
  // A line break in a path is dropped when written, since it would otherwise end the line early.
  s.sound_bad = "C:\\Sounds\\bad\r\n.wav";
  s.sound_good = "D:\\Kl\xC3\xA4nge\\gut = gut.mp3";
  s.watch = {"aa:bb:cc:dd:ee:ff", "11:22:33:44:55:66"};
  // In a name, the carriage return and the line feed each become a space, hence the two spaces
  // expected in "Kitchen  TV". The bar in the second name needs no escaping, because reading
  // splits at the first bar only.
  s.names = {{"11:22:33:44:55:66", "Kitchen\r\nTV"}, {"aa:bb:cc:dd:ee:ff", "L\xC3\xA4ptop | 2"}};
  s.restart_daily = 4 * 60 + 5;
  s.restart_after_lost = 1440;
  s.auto_restarts = {1781064000, 1781085600};
  ASSERT_EQ(save_settings(s, path), std::nullopt);

  // An exact comparison fixes the order of the keys and the bare line feeds, on Windows too.
  // Optional numbers that are off are still written, with an empty value, while box_id and
  // allow_public_router have no line because they aren't set.
  EXPECT_EQ(read_bytes(path),
            "router=gateway.lan\nweaker_than=-85\nevery=3600\nwarn_gone=no\nsound=no\n"
            "sound_bad=C:\\Sounds\\bad.wav\nsound_good=D:\\Kl\xC3\xA4nge\\gut = gut.mp3\npopup=no\n"
            "notification=no\nstart_with_windows=yes\nwatch=aa:bb:cc:dd:ee:ff\nwatch=11:22:33:44:55:66\n"
            "name=11:22:33:44:55:66|Kitchen  TV\nname=aa:bb:cc:dd:ee:ff|L\xC3\xA4ptop | 2\n"
            "history=no\n"
            "restart_daily=04:05\nrestart_after_lost=1440\nauto_restart=1781064000\nauto_restart=1781085600\n"
            "internet_check=no\ninternet_warn_after=3\nweak_signal_bars=\nweak_signal_minutes=\n"
            "restart_after_offline=\n");
  // Just the two values with line breaks come back changed; the other fields must return as they
  // were.
  Settings expected = s;
  expected.sound_bad = "C:\\Sounds\\bad.wav";
  expected.names[0].name = "Kitchen  TV";
  EXPECT_EQ(load_settings(path), expected);
}

// The numbers for the internet check sit at the edge of what reading accepts: 61 for the warning,
// 6 bars and 4 minutes offline are refused in ReadingRules.
TEST(SettingsFile, InternetLinesComeLastAndReadBack) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  Settings s;
  s.watch = {"aa:bb"};
  s.internet_check = true;
  // The last probe hides a router line behind a line break. With the break dropped it stays one
  // odd probe, which is still kept as written.
  s.internet_probes = {"http://127.0.0.9/ok|OK", "http://127.0.0.9/gen_204|", "not\r\nrouter=10.6.6.6|x"};
  s.internet_warn_after = 60;
  s.weak_signal_bars = 5;
  s.weak_signal_minutes = 1440;
  s.restart_after_offline = 5;
  ASSERT_EQ(save_settings(s, path), std::nullopt);
  const std::string text = read_bytes(path);
  // ends_with leaves the earlier lines open but lets nothing follow these.
  EXPECT_TRUE(text.ends_with(
      "internet_check=yes\ninternet_probe=http://127.0.0.9/ok|OK\ninternet_probe=http://127.0.0.9/gen_204|\n"
      "internet_probe=notrouter=10.6.6.6|x\ninternet_warn_after=60\nweak_signal_bars=5\n"
      "weak_signal_minutes=1440\nrestart_after_offline=5\n"))
      << text;
  Settings expected = s;
  // The whole Settings are compared, so a router taken from the hidden line would fail here as
  // well.
  expected.internet_probes[2] = "notrouter=10.6.6.6|x";
  EXPECT_EQ(load_settings(path), expected);
}

// The old content is far longer than the defaults, so a save that wrote over it without cutting it
// off would leave a tail of x's.
TEST(SettingsFile, SavingTheDefaultsOverALongerFile) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  write_bytes(path, std::string(5000, 'x'));
  ASSERT_EQ(save_settings(default_settings(), path), std::nullopt);
  // List keys with no entries write no line at all. Keys with a single value are listed even when
  // empty, apart from box_id and allow_public_router.
  EXPECT_EQ(read_bytes(path),
            "router=192.168.12.1\nweaker_than=-70\nevery=60\nwarn_gone=yes\nsound=yes\nsound_bad=\n"
            "sound_good=\npopup=yes\nnotification=yes\nstart_with_windows=no\nhistory=yes\n"
            "restart_daily=\nrestart_after_lost=\ninternet_check=no\ninternet_warn_after=3\n"
            "weak_signal_bars=\nweak_signal_minutes=\nrestart_after_offline=\n");
}

// MACs may hold text that isn't a MAC at all. Written with its line breaks, such text could set
// other keys at the next load.
TEST(SettingsFile, NoLineBreakFromTheBoxStartsALineOfItsOwn) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  Settings s;
  s.watch = {"aa:bb\nrouter=10.6.6.6"};
  // 10 is a valid value for `every`, so this line would take effect if it were ever read as its
  // own.
  s.names = {{"cc:dd\r\nevery=10\n", "TV"}};
  ASSERT_EQ(save_settings(s, path), std::nullopt);
  const Settings loaded = load_settings(path);
  // Router and interval must still be the defaults, and the leftover text must sit inside the MACs
  // with its breaks removed.
  EXPECT_EQ(loaded.router, "192.168.12.1");
  EXPECT_EQ(loaded.every, 60u);
  EXPECT_EQ(loaded.watch, (std::vector<std::string>{"aa:bbrouter=10.6.6.6"}));
  EXPECT_EQ(loaded.names, (std::vector<DeviceName>{{"cc:ddevery=10", "TV"}}));
}

TEST(SettingsFile, BesideTheExecutable) {
  const auto executable = executable_path();
  // Has to stop the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(executable);
  EXPECT_EQ(settings_file_path(), executable->parent_path() / "Kestrin settings.txt");
}

#ifdef _WIN32
// The folder of a path as std::filesystem::path gives it, with names added as UTF-8.
TEST(SettingsFile, WindowsPathsAndTheirFolders) {
  // Covers the places where cutting at the last separator isn't enough: a drive root keeps its
  // backslash, a doubled backslash goes away entirely, forward slashes stay as written, and a bare
  // file name has an empty folder.
  const struct {
    const wchar_t* path;
    const wchar_t* parent;
  } cases[] = {
      {L"C:\\Program Files\\Kestrin\\kestrin.exe", L"C:\\Program Files\\Kestrin"},
      {L"C:\\kestrin.exe", L"C:\\"},
      {L"C:\\Tools\\\\kestrin.exe", L"C:\\Tools"},
      {L"\\\\server\\share\\kestrin.exe", L"\\\\server\\share"},
      {L"D:/Apps/kestrin.exe", L"D:/Apps"},
      {L"kestrin.exe", L""},
  };
  for (const auto& c : cases) {
    // Checked twice: against the literal, and against what the standard library makes of the same
    // path.
    EXPECT_EQ(FilePath(std::wstring(c.path)).parent_path().native(), c.parent) << c.path;
    EXPECT_EQ(FilePath(std::wstring(c.path)).parent_path(), std::filesystem::path(c.path).parent_path())
        << c.path;
  }
  // The folder is UTF-16 and the added name UTF-8; the join converts the name and puts one
  // backslash between them.
  EXPECT_EQ((FilePath(std::wstring(L"C:\\Caf\u00E9")) / "Kestrin settings.txt").native(),
            L"C:\\Caf\u00E9\\Kestrin settings.txt");
  // The root already ends in a backslash, so none is added.
  EXPECT_EQ((FilePath(std::wstring(L"C:\\")) / "x").native(), L"C:\\x");
  FilePath copy(std::wstring(L"C:\\a\\b.txt"));
  // Appending adds no separator. The two bytes C3 A9 are one UTF-8 character and must arrive as
  // the single U+00E9.
  copy += "\xC3\xA9.bad";
  EXPECT_EQ(copy.native(), L"C:\\a\\b.txt\u00E9.bad");
}
#endif

TEST(SettingsFile, FolderNamesBeyondAscii) {
  TempFolder folder;
  // The u8 literal is UTF-8 whatever the code page. The last character lies beyond U+FFFF, so on
  // Windows it takes a surrogate pair.
  const auto inner = folder.path() / std::filesystem::path(u8"Param\u00E8tres \u8A2D\u5B9A \U0001F600");
  std::filesystem::create_directories(inner);
  const auto path = inner / "Kestrin settings.txt";
  const Settings s = defaults_with([](Settings& named) { named.names = {{"aa:bb", "Caf\xC3\xA9"}}; });
  ASSERT_EQ(save_settings(s, path), std::nullopt);
  // Asks the standard library for the file under the intended name. If saving and loading garbled
  // the folder in the same way, the comparison below alone would not notice.
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(load_settings(path), s);
}

// The box the password belongs to and the VPN exception: written after the other lines, and
// only when set, so a file of the defaults stays as it was.
TEST(SettingsFile, BoxIdentityAndPublicRouterLines) {
  // The value is trimmed but keeps its capital B, unlike a MAC, which is lower-cased.
  EXPECT_EQ(load_text("box_id= 123456789B \nallow_public_router=YES"),
            defaults_with([](Settings& s) {
              s.box_id = "123456789B";
              s.allow_public_router = true;
            }));
  // An empty box_id clears the earlier one instead of being ignored, and "1" is not yes.
  EXPECT_EQ(load_text("box_id=x\nbox_id=\nallow_public_router=1"), default_settings());
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  Settings s;
  // As with MACs and probes, the line break is dropped, so the rest stays part of the box_id line.
  s.box_id = "bc:12:34\r\nrouter=10.6.6.6";
  s.allow_public_router = true;
  ASSERT_EQ(save_settings(s, path), std::nullopt);
  const std::string text = read_bytes(path);
  // After the restart lines; only the internet check's lines come later.
  EXPECT_NE(text.find("restart_after_lost=\nbox_id=bc:12:34router=10.6.6.6\nallow_public_router=yes\n"
                      "internet_check=no\n"),
            std::string::npos)
      << text;
  // The text after the break was not read as a router line of its own.
  EXPECT_EQ(load_settings(path).router, "192.168.12.1");
}

}  // namespace
}  // namespace kestrin
