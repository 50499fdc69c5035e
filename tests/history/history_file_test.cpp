#include "history/history_file.h"

#include <gtest/gtest.h>

#include "persist/temp_folder.h"

namespace kestrin {
namespace {

using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// 2026-12-16T15:05:09-08:00
constexpr std::int64_t kTime = 1797462309;

HistoryEntry sample_entry() {
  HistoryEntry e;
  e.time = kTime;
  e.offset_minutes = -480;
  e.g5 = {4, -95, 12.5, -11, "n41", "411"};
  e.g4 = {0, {}, {}, {}, "", ""};
  e.devices = 6;
  e.watched = {{"aa:bb:cc:dd:ee:01", -63, false},
               {"aa:bb:cc:dd:ee:02", {}, true},
               {"aa:bb:cc:dd:ee:03", {}, false}};
  return e;
}

TEST(HistoryFile, LinesAsWrittenAndReadBack) {
  struct Case {
    const char* what;
    HistoryEntry entry;
    std::string line;
  };
  HistoryEntry warned = sample_entry();
  warned.warnings = {"Caf\xC3\xA9 \"Tablet\"'s Wi-Fi signal is weak (-74).",
                     "Your T-Mobile box lost its 4G signal."};
  HistoryEntry failed;
  failed.time = kTime;
  failed.offset_minutes = 330;
  failed.failure =
      "T-Mobile signal: couldn't be read from your box. | Your T-Mobile box at 10.0.0.1 couldn't "
      "be reached (timed out, 5 s).";
  HistoryEntry odd = sample_entry();
  odd.g5.band = "n41, n71";
  odd.g5.tower = " 7 ";
  odd.warnings = {"Line\r\nbreak"};
  odd.watched = {{"x y", -50, false}};
  odd.internet = InternetState::up;
  warned.internet = InternetState::out;
  const Case cases[] = {
      {"plain", sample_entry(),
       "2026-12-16T15:05:09-08:00,4,-95,12.5,-11,n41,411,0,,,,,,6,"
       "aa:bb:cc:dd:ee:01=-63 aa:bb:cc:dd:ee:02=gone aa:bb:cc:dd:ee:03=unknown,,,\n"},
      {"quotes and non-ASCII", warned,
       "2026-12-16T15:05:09-08:00,4,-95,12.5,-11,n41,411,0,,,,,,6,"
       "aa:bb:cc:dd:ee:01=-63 aa:bb:cc:dd:ee:02=gone aa:bb:cc:dd:ee:03=unknown,"
       "\"Caf\xC3\xA9 \"\"Tablet\"\"'s Wi-Fi signal is weak (-74). | Your T-Mobile box lost its 4G "
       "signal.\",,out\n"},
      {"failed check, half-hour zone", failed,
       "2026-12-17T04:35:09+05:30,,,,,,,,,,,,,,,,\"T-Mobile signal: couldn't be read from your "
       "box. | Your "
       "T-Mobile box at 10.0.0.1 couldn't be reached (timed out, 5 s).\",\n"},
      {"commas, spaces at the ends, line breaks", odd,
       "2026-12-16T15:05:09-08:00,4,-95,12.5,-11,\"n41, n71\",\" 7 \",0,,,,,,6,x_y=-50,Line  "
       "break,,up\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history_line(c.entry), c.line) << c.what;
    HistoryEntry expected = c.entry;
    if (&c == &cases[3]) {
      expected.warnings = {"Line  break"};
      expected.watched[0].mac = "x_y";
    }
    const std::optional<HistoryEntry> back =
        parse_history_line(c.line.substr(0, c.line.size() - 1));
    ASSERT_TRUE(back) << c.what;
    EXPECT_EQ(*back, expected) << c.what;
  }
}

TEST(HistoryFile, DamagedLinesAreSkipped) {
  const std::string good = history_line(sample_entry());
  const std::string good_crlf = good.substr(0, good.size() - 1) + "\r\n";
  const std::string bad_lines[] = {
      "2026-12-16T15:05:09-08:00,4,-95",                               // too few columns
      "2026-13-16T15:05:09-08:00,4,-95,12.5,-11,n41,411,0,,,,,,6,,,",  // no month 13
      "2026-12-16 15:05:09,4,-95,12.5,-11,n41,411,0,,,,,,6,,,",        // no zone
      "2026-12-16T15:05:09Z,four,-95,12.5,-11,n41,411,0,,,,,,6,,,",    // not a number
      "2026-12-16T15:05:09Z,4,-95,12.5,-11,\"n41,411,0,,,,,,6,,,",     // quote left open
      "2026-12-16T15:05:09Z,4,-95,12.5,-11,n\"41,411,0,,,,,,6,,,",     // stray quote
      "2026-12-16T15:05:09Z,4,-95,12.5,-11,n41,411,0,,,,,,-6,,,",      // negative count
      "2026-12-16T15:05:09Z,4,nan,12.5,-11,n41,411,0,,,,,,6,,,",       // not finite
      "",
  };
  std::string text(kHistoryHeader);
  for (const std::string& bad : bad_lines) text += bad + "\n" + good;
  text += good_crlf;
  text += "2026-12-16T15:05:09-08:00,4,-9";  // torn: no line feed yet
  const std::vector<HistoryEntry> entries = parse_history(text);
  EXPECT_EQ(entries.size(), std::size(bad_lines) + 1);
  for (const HistoryEntry& e : entries) EXPECT_EQ(e, sample_entry());

  // Extra columns of a later version are ignored; bytes that are not UTF-8 read as U+FFFD.
  const std::optional<HistoryEntry> later =
      parse_history_line("2026-12-16T23:05:09Z,,,,,,,,,,,,,,,,failed,new column");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->failure, "failed");
  EXPECT_EQ(later->internet, InternetState::unknown);
  // Lines written before the internet column read as before, the internet unknown.
  const std::optional<HistoryEntry> older =
      parse_history_line("2026-12-16T23:05:09Z,,,,,,,,,,,,,,,,failed");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->failure, "failed");
  EXPECT_EQ(older->internet, InternetState::unknown);
  const std::optional<HistoryEntry> out =
      parse_history_line("2026-12-16T23:05:09Z,,,,,,,,,,,,,,,,,out,more");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->internet, InternetState::out);
  const std::optional<HistoryEntry> lossy =
      parse_history_line("2026-12-16T23:05:09Z,,,,,,,,,,,,,,,,f\xFFx");
  ASSERT_TRUE(lossy);
  EXPECT_EQ(lossy->failure, "f\xEF\xBF\xBDx");
}

TEST(HistoryFile, TimesWithTheirOffsets) {
  const std::pair<std::int64_t, int> cases[] = {
      {0, 0}, {kTime, -480}, {kTime, 330}, {951782400, -60}, {-86401, 0}};
  for (const auto& [time, offset] : cases) {
    const std::string text = iso_time(time, offset);
    EXPECT_EQ(parse_iso_time(text), (std::pair{time, offset})) << text;
  }
  EXPECT_EQ(iso_time(0, 0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(iso_time(951782400, -60), "2000-02-28T23:00:00-01:00");
  EXPECT_EQ(parse_iso_time("2026-12-16T23:05:09Z"), (std::pair{kTime, 0}));
  for (const char* bad : {"2026-12-16T23:05:09", "2026-12-16T24:05:09Z", "2026-12-16T23:05:09+5:30",
                          "2026-00-16T23:05:09Z", "x026-12-16T23:05:09Z"}) {
    EXPECT_EQ(parse_iso_time(bad), std::nullopt) << bad;
  }
}

TEST(HistoryFile, EntryOfACheck) {
  Settings settings;
  settings.watch = {"aa:01", "aa:02", "aa:03", "aa:04"};
  CheckResult result;
  result.signal.lines = {"T-Mobile 5G signal: 4 bars, RSRP -95", "T-Mobile 4G signal: none"};
  result.signal.has_5g = true;
  result.signal.has_4g = false;
  result.signal.figures_5g = {4, -95, 12.5, {}, "n41 and n71", "411"};
  result.devices = std::vector<BoxDevice>{{"aa:01", "Phone", "", -63, true, true},
                                          {"aa:02", "TV", "", {}, true, false},
                                          {"aa:03", "Tablet", "", -50, false, true}};
  const HistoryEntry entry = history_entry(result, settings, {kTime, -480});
  EXPECT_EQ(entry.time, kTime);
  EXPECT_EQ(entry.offset_minutes, -480);
  EXPECT_EQ(entry.g5, (TechnologyEntry{4, -95, 12.5, {}, "n41 and n71", "411"}));
  EXPECT_EQ(entry.g4, (TechnologyEntry{0, {}, {}, {}, "", ""}));
  EXPECT_EQ(entry.devices, 3);
  EXPECT_EQ(
      entry.watched,
      (std::vector<WatchedEntry>{
          {"aa:01", -63, false}, {"aa:02", {}, false}, {"aa:03", {}, true}, {"aa:04", {}, true}}));
  EXPECT_EQ(entry.failure, "");

  CheckResult failed;
  failed.signal.lines = {"T-Mobile signal: couldn't be read from your box."};
  failed.devices = Message{"Your T-Mobile box didn't accept the router password."};
  const HistoryEntry none = history_entry(failed, settings, {kTime, 0});
  EXPECT_FALSE(none.g5.known());
  EXPECT_FALSE(none.g4.known());
  EXPECT_EQ(none.devices, std::nullopt);
  EXPECT_EQ(none.watched[0], (WatchedEntry{"aa:01", {}, false}));
  EXPECT_EQ(none.failure,
            "T-Mobile signal: couldn't be read from your box. | Your T-Mobile box didn't accept "
            "the router password.");
}

TEST(HistoryFile, AppendsWholeLinesAfterATornOne) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin history.csv";
  ASSERT_EQ(append_history(path, sample_entry()), std::nullopt);
  EXPECT_EQ(read_bytes(path), std::string(kHistoryHeader) + history_line(sample_entry()));

  // A crash in the middle of a line: the next one starts on a line of its own.
  const std::string torn = read_bytes(path) + "2026-12-16T15:06:09-08:00,4,-9";
  write_bytes(path, torn);
  HistoryEntry next = sample_entry();
  next.time += 60;
  ASSERT_EQ(append_history(path, next), std::nullopt);
  EXPECT_EQ(read_bytes(path), torn + "\n" + history_line(next));
  EXPECT_EQ(read_history(path), (std::vector<HistoryEntry>{sample_entry(), next}));

  // An empty file gets the header too; a folder that is not there gives the message.
  write_bytes(path, "");
  ASSERT_EQ(append_history(path, next), std::nullopt);
  EXPECT_EQ(read_bytes(path), std::string(kHistoryHeader) + history_line(next));
  const MaybeMessage failed = append_history(folder.path() / "gone" / "Kestrin history.csv", next);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("Your signal history couldn't be written (")) << *failed;
}

TEST(HistoryFile, PastTheLimitTheOlderHalfGoes) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin history.csv";
  const std::uint64_t limit = 4000;
  const std::size_t line_size = history_line(sample_entry()).size();
  bool rotated = false;
  for (int n = 0; n < 200; ++n) {
    HistoryEntry e = sample_entry();
    e.time += n;
    e.devices = n;
    ASSERT_EQ(append_history(path, e, limit), std::nullopt);
    const std::string text = read_bytes(path);
    ASSERT_LE(text.size(), limit + line_size) << n;
    ASSERT_TRUE(text.starts_with(kHistoryHeader)) << n;
    const std::vector<HistoryEntry> entries = parse_history(text);
    ASSERT_FALSE(entries.empty());
    // Nothing newer is lost: the lines kept are the newest ones, without a hole.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(entries[i].devices, n - static_cast<int>(entries.size() - 1 - i)) << n;
    }
    if (entries.size() < static_cast<std::size_t>(n + 1)) {
      rotated = true;
      EXPECT_GE(text.size(), limit / 2 - line_size) << n;
    }
  }
  EXPECT_TRUE(rotated);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Kestrin history.csv.tmp"));
}

}  // namespace
}  // namespace kestrin
