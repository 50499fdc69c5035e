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
      std::string("2026-12-16T15:05:09Z,4,-95,12.5,-11,n41,411,0,,,,,,6,,,") + '\0',  // a NUL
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

  // A figure no box measures, as older versions wrote it, is unknown: the check stays.
  for (const char* figure : {"nan", "inf", "-inf", "1e999", "2147483647", "-2147483648"}) {
    const std::optional<HistoryEntry> odd = parse_history_line(
        std::string("2026-12-16T23:05:09Z,4,") + figure + ",12.5,-11,n41,411,0,,,,,,6,,w,");
    ASSERT_TRUE(odd) << figure;
    EXPECT_EQ(odd->g5.rsrp, std::nullopt) << figure;
    EXPECT_EQ(odd->g5.sinr, 12.5) << figure;
    EXPECT_EQ(odd->warnings, std::vector<std::string>{"w"}) << figure;
  }
  // Zeros where a power cut left them, before and after a line of its own.
  const std::string zeros(300, '\0');
  const std::vector<HistoryEntry> after_cut =
      parse_history(std::string(kHistoryHeader) + good + zeros + "\n" +
                    good.substr(0, good.size() - 1) + std::string("\0\0\n", 3) + good);
  EXPECT_EQ(after_cut, (std::vector<HistoryEntry>{sample_entry(), sample_entry()}));
}

// Line feeds and NULs are looked for a word at a time: found wherever they fall in one.
TEST(HistoryFile, LineEndsAndZerosAtEveryPlace) {
  for (std::size_t length = 0; length <= 17; ++length) {
    HistoryEntry entry = sample_entry();
    entry.failure = std::string(length, 'f');
    const std::string line = history_line(entry);
    // Lines of every length one after the other, the last one torn.
    EXPECT_EQ(parse_history(line + line + line.substr(0, line.size() - 1)),
              (std::vector<HistoryEntry>{entry, entry}))
        << length;
    for (std::size_t at = line.size() - length - 1; at < line.size() - 1; ++at) {
      std::string damaged = line;
      damaged[at] = '\0';
      EXPECT_EQ(parse_history(damaged + line), std::vector<HistoryEntry>{entry}) << at;
    }
  }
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

TEST(HistoryFile, FolderNamesBeyondAscii) {
  TempFolder folder;
  const auto inner =
      folder.path() / std::filesystem::path(u8"Historia se\u00F1al \u4FE1\u53F7 \U0001F600");
  std::filesystem::create_directories(inner);
  const auto path = inner / "Kestrin history.csv";
  HistoryEntry next = sample_entry();
  next.time += 60;
  ASSERT_EQ(append_history(path, sample_entry()), std::nullopt);
  ASSERT_EQ(append_history(path, next), std::nullopt);
  // The header once: the second append found the file and its size.
  EXPECT_EQ(read_bytes(path),
            std::string(kHistoryHeader) + history_line(sample_entry()) + history_line(next));
  EXPECT_EQ(read_history(path), (std::vector<HistoryEntry>{sample_entry(), next}));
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

// A spreadsheet runs a cell that begins like a formula: every text field that does is
// written behind a "'", which reading takes off again; numbers are never touched.
TEST(HistoryFile, TextsThatLookLikeFormulasAreMarked) {
  for (const char lead : {'=', '+', '-', '@', '\t', '\r', '\''}) {
    const std::string text = std::string(1, lead) + "HYPERLINK(\"x\")";
    HistoryEntry e = sample_entry();
    e.g5.band = text;
    e.g5.tower = text;
    e.warnings = {text + "'s Wi-Fi signal is weak (-74).", "Your T-Mobile box lost its 4G signal."};
    e.failure = text;
    e.watched = {{text, -70, false}};
    const std::string line = history_line(e);
    const std::optional<HistoryEntry> back = parse_history_line(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back) << line;
    // The texts' own line breaks become spaces and a MAC's blanks "_", as for any text.
    const std::string written = lead == '\r' ? " " + text.substr(1) : text;
    EXPECT_EQ(back->g5.band, written) << line;
    EXPECT_EQ(back->g5.tower, written) << line;
    EXPECT_EQ(back->warnings, (std::vector<std::string>{written + "'s Wi-Fi signal is weak (-74).",
                                                        "Your T-Mobile box lost its 4G signal."}))
        << line;
    EXPECT_EQ(back->failure, written) << line;
    ASSERT_EQ(back->watched.size(), 1u) << line;
    EXPECT_EQ(back->watched[0].signal, -70) << line;
    // Each text field starts with the mark (inside its quotes), but the watched column when
    // its line break became "_"; the figures stay numbers.
    EXPECT_NE(line.find(",4,-95,12.5,-11,\"'"), std::string::npos) << line;
    std::size_t marks = 0;
    for (std::size_t at = line.find("\"'"); at != std::string::npos; at = line.find("\"'", at + 1))
      ++marks;
    EXPECT_EQ(marks, lead == '\r' ? 4u : 5u) << line;
  }
  // Nothing else is marked.
  EXPECT_EQ(history_line(sample_entry()).find('\''), std::string::npos);
  const std::string export_text = history_export_text({sample_entry()});
  EXPECT_TRUE(export_text.starts_with("\xEF\xBB\xBF" + std::string(kHistoryHeader))) << export_text;
  EXPECT_EQ(parse_history(export_text), std::vector<HistoryEntry>{sample_entry()});
}

// A name holding " | " stays one warning; a "|" of a warning's own comes back as it was.
TEST(HistoryFile, WarningsKeepTheirOwnBars) {
  HistoryEntry e = sample_entry();
  e.warnings = {"A | B's Wi-Fi signal is weak (-74).", "||x|", "| y |", "z"};
  const std::string line = history_line(e);
  const std::optional<HistoryEntry> back = parse_history_line(line.substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->warnings, e.warnings) << line;
}

// The disk's steps, any of which a test makes fail; the rest go to the real file.
class FailingDisk : public HistoryDisk {
 public:
  int append_error = 0;
  int read_error = 0;
  MaybeMessage replace_error;
  std::vector<std::uint64_t> reads;  // how much each read asked for
  AppendOutcome append(const FilePath& path, std::string_view lines) override {
    if (append_error != 0) return {append_error, 0};
    return HistoryDisk::append(path, lines);
  }
  FileEnd read_end(const FilePath& path, std::uint64_t max_bytes) override {
    reads.push_back(max_bytes);
    if (read_error == 0) return HistoryDisk::read_end(path, max_bytes);
    FileEnd end;
    end.error = read_error;
    return end;
  }
  MaybeMessage replace(const FilePath& path, std::string_view bytes) override {
    if (replace_error) return replace_error;
    return HistoryDisk::replace(path, bytes);
  }
};

HistoryEntry numbered(int n) {
  HistoryEntry e = sample_entry();
  e.time += n;
  e.devices = n;
  return e;
}

// A rotation that cannot read or replace the file leaves it whole, says so once, and the
// line appended is in it; the next rotation that works keeps the newest half.
TEST(HistoryFile, AFailedRotationLosesNothing) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin history.csv";
  const std::uint64_t limit = 4000;
  std::string text(kHistoryHeader);
  int n = 0;
  while (text.size() <= limit) text += history_line(numbered(n++));
  write_bytes(path, text);
  FailingDisk disk;
  for (const bool reading : {true, false}) {
    disk.read_error = reading ? EIO : 0;
    disk.replace_error = reading ? MaybeMessage{} : MaybeMessage{"The disk is full."};
    HistoryWriter writer(disk, limit);
    const std::string before = read_bytes(path);
    const MaybeMessage told = writer.append(path, numbered(n));
    ASSERT_TRUE(told) << reading;
    EXPECT_TRUE(told->starts_with("Your signal history couldn't be made smaller (")) << *told;
    EXPECT_TRUE(told->ends_with("); Kestrin keeps adding to it.")) << *told;
    EXPECT_EQ(read_bytes(path), before + history_line(numbered(n))) << reading;
    ++n;
    // Told once: the next failed rotation only adds its line.
    EXPECT_EQ(writer.append(path, numbered(n++)), std::nullopt);
  }
  // Only the end of the file is ever read for a rotation.
  for (const std::uint64_t asked : disk.reads) EXPECT_LE(asked, limit / 2 + 1);
  disk.replace_error.reset();
  HistoryWriter writer(disk, limit);
  ASSERT_EQ(writer.append(path, numbered(n)), std::nullopt);
  const std::vector<HistoryEntry> kept = read_history(path);
  ASSERT_GT(kept.size(), 3u);
  EXPECT_LT(kept.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(kept.back(), numbered(n));
  for (std::size_t i = 1; i < kept.size(); ++i)
    EXPECT_EQ(*kept[i].devices, *kept[i - 1].devices + 1);
}

// A file held by another program: the lines wait in memory (the newest kWaitingLines) and go
// in first, in order, at the next append that works; each change is told once.
TEST(HistoryFile, LinesWaitWhileTheFileIsHeld) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin history.csv";
  FailingDisk disk;
  HistoryWriter writer(disk);
  ASSERT_EQ(writer.append(path, numbered(0)), std::nullopt);
  disk.append_error = EBUSY;
  const MaybeMessage held = writer.append(path, numbered(1));
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->starts_with("Your signal history couldn't be written (")) << *held;
  EXPECT_TRUE(held->ends_with("); Kestrin keeps the new checks until it can.")) << *held;
  for (int n = 2; n <= 3; ++n) EXPECT_EQ(writer.append(path, numbered(n)), std::nullopt);
  EXPECT_EQ(writer.waiting(), 3u);
  disk.append_error = 0;
  EXPECT_EQ(writer.append(path, numbered(4)),
            "Your signal history is written again, with the checks Kestrin kept meanwhile.");
  EXPECT_EQ(writer.waiting(), 0u);
  EXPECT_EQ(read_history(path), (std::vector<HistoryEntry>{numbered(0), numbered(1), numbered(2),
                                                           numbered(3), numbered(4)}));
  EXPECT_EQ(writer.append(path, numbered(5)), std::nullopt);

  // Held for long: only the newest lines wait.
  disk.append_error = EBUSY;
  const int many = static_cast<int>(HistoryWriter::kWaitingLines) + 20;
  for (int n = 6; n < 6 + many; ++n) writer.append(path, numbered(n));
  EXPECT_EQ(writer.waiting(), HistoryWriter::kWaitingLines);
  disk.append_error = 0;
  ASSERT_TRUE(writer.append(path, numbered(6 + many)));
  const std::vector<HistoryEntry> entries = read_history(path);
  ASSERT_EQ(entries.size(), 6 + HistoryWriter::kWaitingLines);
  EXPECT_EQ(entries[6], numbered(6 + many - static_cast<int>(HistoryWriter::kWaitingLines) + 1));
  EXPECT_EQ(entries.back(), numbered(6 + many));
}

// The file read in small pieces of any size gives what it gives read whole: lines cut
// between pieces, the byte-order mark and header, the part line where the reading begins
// inside the file, damaged and invalid lines, a clock set back, a torn last line.
TEST(HistoryFile, ReadInPiecesAsReadWhole) {
  struct Disk : HistoryDisk {
    std::uint64_t max = 0;  // the end read, in place of the whole file's
    std::size_t block = 0;  // 0: read whole
    FileEnd read_end(const FilePath& path, std::uint64_t) override {
      return HistoryDisk::read_end(path, max);
    }
    FileEnd read_end_in_pieces(const FilePath& path, std::uint64_t,
                               const TakePiece& take) override {
      if (block == 0) return HistoryDisk::read_end_in_pieces(path, max, take);
      return read_file_end_in_blocks(path, max, block, take);
    }
  };
  TempFolder folder;
  const auto path = folder.path() / "Kestrin history.csv";
  HistoryEntry warned = numbered(5);
  warned.warnings = {"Your T-Mobile box lost its 5G signal.", "a | b"};
  HistoryEntry mangled = numbered(6);
  mangled.failure = "Caf\xC3 \"x\"";
  std::string line_crlf = history_line(numbered(2));
  line_crlf.insert(line_crlf.size() - 1, "\r");
  const std::string text = std::string(kByteOrderMark) + std::string(kHistoryHeader) +
                           history_line(numbered(1)) + line_crlf + "not a line\n" +
                           history_line(numbered(3)).substr(0, 40) + std::string(3, '\0') + "\n" +
                           history_line(warned) + history_line(numbered(0)) +
                           history_line(mangled) + history_line(numbered(7)).substr(0, 30);
  write_bytes(path, text);
  Disk whole, pieces;
  for (const std::uint64_t max : {std::uint64_t{text.size()}, std::uint64_t{text.size() - 2},
                                  std::uint64_t{text.size() - 150}, std::uint64_t{200}}) {
    whole.max = pieces.max = max;
    const Result<std::vector<HistoryEntry>> expected = load_history(path, whole);
    ASSERT_TRUE(expected);
    if (max == text.size()) {
      ASSERT_EQ(expected->size(), 5u);
    }
    for (const std::size_t block : {1, 2, 3, 7, 64, 100000}) {
      pieces.block = block;
      const Result<std::vector<HistoryEntry>> read = load_history(path, pieces);
      ASSERT_TRUE(read);
      EXPECT_EQ(*read, *expected) << max << " " << block;
    }
  }
}

// A file that cannot be read says why; one past the reading limit is read from a line break
// near its end, and its rotation keeps the newest half.
TEST(HistoryFile, ALargeOrUnreadableFile) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin history.csv";
  FailingDisk disk;
  disk.read_error = EIO;
  const Result<std::vector<HistoryEntry>> unread = load_history(path, disk);
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.message().starts_with("Your signal history couldn't be read ("))
      << unread.message();
  const Result<std::vector<HistoryEntry>> missing = load_history(path);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());

  // Checks, a damaged stretch past the reading limit (zeros, whole megabytes of them), and
  // more checks than a rotation keeps.
  std::string text(kHistoryHeader);
  int n = 0;
  for (; n < 10; ++n) text += history_line(numbered(n));
  const std::string damaged(1024 * 1024 - 1, '\0');
  while (text.size() <= kHistoryReadBytes) text += damaged + "\n";
  const int first_newer = n;
  while (text.size() <= kHistoryReadBytes + kHistoryLimitBytes / 2 + 1000)
    text += history_line(numbered(n++));
  write_bytes(path, text);
  const Result<std::vector<HistoryEntry>> newest = load_history(path);
  ASSERT_TRUE(newest);
  ASSERT_EQ(newest->size(), static_cast<std::size_t>(n - first_newer));
  EXPECT_EQ(newest->front(), numbered(first_newer));
  EXPECT_EQ(newest->back(), numbered(n - 1));

  ASSERT_EQ(append_history(path, numbered(n)), std::nullopt);
  const std::string rotated = read_bytes(path);
  EXPECT_TRUE(rotated.starts_with(kHistoryHeader));
  EXPECT_LE(rotated.size(), kHistoryLimitBytes / 2 + kHistoryHeader.size());
  const std::vector<HistoryEntry> kept = parse_history(rotated);
  EXPECT_EQ(kept.back(), numbered(n));
  const std::size_t line_size = history_line(numbered(n)).size();
  EXPECT_GT(kept.size(), kHistoryLimitBytes / 2 / line_size - 2);
}

// Room for the entries is made ahead from the first piece, but only for lines that can read:
// a file of empty lines or short torn ones (as many lines as bytes, or half as many) must not
// ask for an entry's room per byte, which for a file at the reading limit is more memory than
// a PC has.
TEST(HistoryFile, RoomAheadOnlyForLinesThatRead) {
  struct Case {
    const char* what;
    std::string line;  // the file's first piece is made of this line only
  };
  const Case cases[] = {
      {"empty lines", "\n"},
      {"empty lines, CRLF", "\r\n"},
      {"short torn lines", "x\n"},
      {"a time alone", "2026-12-16T15:05:09Z\n"},
  };
  for (const Case& c : cases) {
    std::string piece;
    while (piece.size() + c.line.size() <= 64 * 1024) piece += c.line;
    HistoryReader reader;
    reader.expect(piece, kHistoryReadBytes);
    EXPECT_LT(reader.finish().capacity(), 1000u) << c.what;

    // The first piece of a file at the reading limit, as the program's own disk hands it
    // (the rest of the file gone meanwhile).
    struct Disk : HistoryDisk {
      std::string_view piece;
      FileEnd read_end_in_pieces(const FilePath&, std::uint64_t max_bytes,
                                 const TakePiece& take) override {
        take({piece, 0, max_bytes});
        FileEnd end;
        end.size = max_bytes;
        return end;
      }
    } disk;
    disk.piece = piece;
    const Result<std::vector<HistoryEntry>> read = load_history(FilePath("unused"), disk);
    ASSERT_TRUE(read) << c.what;
    EXPECT_TRUE(read->empty()) << c.what;
  }

  // Lines that read still get their room ahead, for the whole end of the file.
  std::string lines;
  for (int n = 0; lines.size() < 64 * 1024; ++n) lines += history_line(numbered(n));
  const std::size_t count = parse_history(lines).size();
  HistoryReader reader;
  reader.expect(lines, 8 * lines.size());
  EXPECT_GE(reader.finish().capacity(), 8 * count);
}

}  // namespace
}  // namespace kestrin
