// Sounds played for real: Wine's sound output goes to the capture file KESTRIN_SOUND_CAPTURE
// (sound-capture.conf.in, set up for this program by tests/CMakeLists.txt), so a test can
// see which samples reached the sound card. The Windows sounds are given WAV files of their
// own for the test's life, so the sound played in place of the user's one is recognised too.

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>

#include "alerts/sound.h"
#include "alerts/sound_choice.h"
#include "platform/wide_win.h"
#include "ui/alert_window.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

// A plain PCM WAV file: mono, 16 bits, 22050 Hz, a sine tone.
constexpr int kRate = 22050;

std::string wave_samples(double frequency, double seconds) {
  const int count = static_cast<int>(kRate * seconds);
  std::string samples;
  for (int i = 0; i < count; ++i) {
    const auto value =
        static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * frequency * i / kRate));
    samples.push_back(static_cast<char>(value & 0xFF));
    samples.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  return samples;
}

std::string wave_file(const std::string& samples) {
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  const auto size = static_cast<std::uint32_t>(samples.size());
  return "RIFF" + u32(36 + size) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(kRate) +
         u32(kRate * 2) + u16(2) + u16(16) + "data" + u32(size) + samples;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// How strongly the sound captured through MCI (32-bit float, stereo, 48 kHz, silence between
// bursts) holds a frequency: the Goertzel magnitude over the left channel's sounding part.
double strength(const std::string& captured, double frequency) {
  const double step = 2 * std::numbers::pi * frequency / 48000;
  const double coefficient = 2 * std::cos(step);
  double previous = 0, before = 0;
  for (std::size_t at = 0; at + 8 <= captured.size(); at += 8) {
    float left = 0;
    std::memcpy(&left, captured.data() + at, sizeof left);
    if (left == 0) continue;
    const double next = left + coefficient * previous - before;
    before = previous;
    previous = next;
  }
  return std::sqrt(previous * previous + before * before - coefficient * previous * before);
}

// The frequency is far stronger than every other tone of the tests: it is what was heard.
bool sounds_like(const std::string& captured, double frequency) {
  const double wanted = strength(captured, frequency);
  for (double other : {440.0, 660.0, 880.0, 1320.0}) {
    if (other != frequency && wanted < 4 * strength(captured, other)) return false;
  }
  return wanted > 100;
}

// Gives a Windows sound (a system sound alias) a file of its own, as a sound scheme does,
// and puts back what was there.
class WindowsSoundFile {
 public:
  WindowsSoundFile(std::string_view alias, const std::filesystem::path& file)
      : key_(L"AppEvents\\Schemes\\Apps\\.Default\\" + to_wide(alias) + L"\\.Current") {
    wchar_t old[MAX_PATH] = {};
    DWORD size = sizeof old;
    if (RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, old,
                     &size) == ERROR_SUCCESS) {
      old_ = old;
    }
    const std::wstring path = file.wstring();
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), nullptr, REG_SZ, path.c_str(),
                              static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  ~WindowsSoundFile() {
    if (old_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), nullptr, REG_SZ, old_->c_str(),
                      static_cast<DWORD>((old_->size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), nullptr);
    }
  }

 private:
  std::wstring key_;
  std::optional<std::wstring> old_;
};

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(folder.path() / "tone.wav", wave_file(tone));
    write_file(folder.path() / "bad windows.wav", wave_file(bad_windows));
    write_file(folder.path() / "good windows.wav", wave_file(good_windows));
    std::filesystem::create_directory(folder.path() / "chimes.wav");
    write_file(folder.path() / "notes.mp3", "not a sound at all\r\n");
    write_file(folder.path() / "renamed.wav", "ID3\x04 an MP3 named .wav");
    write_file(folder.path() / "ding", wave_file(wave_samples(880, 0.3)));
    write_file(folder.path() / "alarm.mp3", wave_file(wave_samples(1320, 0.3)));
    bad_scheme.emplace(kBadNewsSound, folder.path() / "bad windows.wav");
    good_scheme.emplace(kGoodNewsSound, folder.path() / "good windows.wav");
    forget_capture();
  }
  void TearDown() override {
    // Wine ends a program that exits with an MCI sound still open with a crash.
    mci_command(kMciClose);
  }

  std::string path_of(std::string_view name) const {
    return to_utf8((folder.path() / name).wstring());
  }
  std::string captured() const { return read_bytes(capture); }
  void forget_capture() {
    std::error_code ignored;
    std::filesystem::remove(capture, ignored);
  }
  // Until the capture holds exactly these samples, with a time limit.
  bool heard(const std::string& samples) {
    return pump_until([&] { return captured() == samples; }, 10s);
  }
  bool heard_nothing() {
    return !pump_until([&] { return std::filesystem::exists(capture); }, 1500ms);
  }

  const std::filesystem::path capture = KESTRIN_SOUND_CAPTURE;
  ScratchFolder folder;
  const std::string tone = wave_samples(880, 0.25);
  const std::string bad_windows = wave_samples(440, 0.2);
  const std::string good_windows = wave_samples(660, 0.2);
  std::optional<WindowsSoundFile> bad_scheme;
  std::optional<WindowsSoundFile> good_scheme;
};

TEST_F(Sound, AWaveFileReachesTheSoundCardAsItIs) {
  EXPECT_EQ(play_sound(path_of("tone.wav"), kBadNewsSound), std::nullopt);
  EXPECT_TRUE(heard(tone));
  forget_capture();
  // Pasted with quotes and spaces around it, in another letter case.
  std::string typed = "  \"" + path_of("TONE.WAV") + "\" ";
  EXPECT_EQ(play_sound(typed, kGoodNewsSound), std::nullopt);
  EXPECT_TRUE(heard(tone));
}

TEST_F(Sound, AWaveFileInAFolderBeyondAsciiIsRead) {
  const auto inner =
      folder.path() / std::filesystem::path(u8"Sons \u00E9t\u00E9 \u8A2D\u5B9A");
  std::filesystem::create_directory(inner);
  write_file(inner / "tone.wav", wave_file(tone));
  write_file(inner / "renamed.wav", "ID3\x04 an MP3 named .wav");
  // The file's first bytes are read through the folder's name: a wave file is taken, a
  // file without one inside is told. (Wine's PlaySound itself plays nothing from such a
  // folder, so the sound card is not listened to here.)
  EXPECT_EQ(play_sound(to_utf8((inner / "tone.wav").wstring()), kBadNewsSound), std::nullopt);
  const MaybeMessage told = play_sound(to_utf8((inner / "renamed.wav").wstring()), kBadNewsSound);
  ASSERT_TRUE(told);
  EXPECT_NE(told->find(kSoundFileUnreadable), std::string::npos) << *told;
}

TEST_F(Sound, NothingChosenPlaysTheWindowsSoundWithoutAWord) {
  for (const char* setting : {"", " \t ", "\"\"", "  \"\"\"  "}) {
    SCOPED_TRACE(setting);
    EXPECT_EQ(play_sound(setting, kBadNewsSound), std::nullopt);
    EXPECT_TRUE(heard(bad_windows));
    forget_capture();
    EXPECT_EQ(play_sound(setting, kGoodNewsSound), std::nullopt);
    EXPECT_TRUE(heard(good_windows));
    forget_capture();
  }
}

TEST_F(Sound, AFileThatCannotBePlayedGivesTheWindowsSoundAndSaysWhy) {
  struct Case {
    std::string name;
    std::string_view reason;
  };
  const Case cases[] = {
      {"missing.wav", kSoundFileMissing},
      {"missing.mp3", kSoundFileMissing},
      {"chimes.wav", kSoundFileMissing},  // a folder
      {"notes.mp3", kSoundFileUnreadable},  // MCI refuses it
      {"renamed.wav", kSoundFileUnreadable},  // no WAV inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = path_of(c.name);
    EXPECT_EQ(play_sound(" \"" + path + "\"", kBadNewsSound),
              "Your sound \"" + path + "\" couldn't be played (" + std::string(c.reason) +
                  "), so the Windows sound played instead.");
    EXPECT_TRUE(heard(bad_windows));
    forget_capture();
  }
}

TEST_F(Sound, OtherFilesPlayThroughMciOneAtATime) {
  // Any file that is not a WAV goes to MCI, which finds out itself what it holds.
  EXPECT_EQ(play_sound(path_of("ding"), kBadNewsSound), std::nullopt);
  EXPECT_TRUE(pump_until([&] { return sounds_like(captured(), 880); }, 10s));
  // The second closes the first: both under the one alias, which would refuse a second open.
  EXPECT_EQ(play_sound(path_of("alarm.mp3"), kBadNewsSound), std::nullopt);
  EXPECT_TRUE(pump_until([&] { return sounds_like(captured(), 1320); }, 10s));
}

class AlertSound : public Sound {
 protected:
  // The program in the tray with only the sound switched on (or off).
  void start(bool sound, std::string bad, std::string good) {
    Settings settings;
    settings.sound = sound;
    settings.sound_bad = std::move(bad);
    settings.sound_good = std::move(good);
    settings.popup = false;
    settings.notification = false;
    TestAppOptions options;
    options.arguments = {"kestrin.exe", "--tray"};
    options.settings = settings;
    app = make_app(options);
    ASSERT_TRUE(app);
    forget_capture();
  }
  std::string status() { return (*app)->main_window->text(MainControl::status_line); }

  std::unique_ptr<TestApp> app;
};

const AlertEvent kWeak{"Laptop's Wi-Fi signal is weak (-74).", false};
const AlertEvent kBack{"Your T-Mobile box has its 5G signal back (3 bars).", true};

TEST_F(AlertSound, AnyBadNewsPlaysTheBadSoundOnce) {
  start(true, path_of("tone.wav"), path_of("ding"));
  const std::string before = status();
  deliver_alerts(**app, {kBack, kWeak, kBack});
  EXPECT_TRUE(heard(tone));
  EXPECT_EQ(status(), before);
  EXPECT_FALSE((*app)->alert_window->visible());
}

TEST_F(AlertSound, AFailedSoundIsToldInTheStatusLine) {
  start(true, path_of("tone.wav"), path_of("missing.mp3"));
  deliver_alerts(**app, {kBack});
  EXPECT_TRUE(heard(good_windows));
  EXPECT_EQ(status(), "Your sound \"" + path_of("missing.mp3") +
                          "\" couldn't be played (the file isn't there), so the Windows sound "
                          "played instead.");
}

TEST_F(AlertSound, WithTheSoundOffNothingPlaysAndNothingIsSaid) {
  start(false, path_of("missing.wav"), path_of("missing.mp3"));
  const std::string before = status();
  deliver_alerts(**app, {kWeak});
  deliver_alerts(**app, {kBack});
  EXPECT_TRUE(heard_nothing());
  EXPECT_EQ(status(), before);
  // The same batch with the sound switched on is heard, and its failure told.
  (*app)->watch.settings.sound = true;
  deliver_alerts(**app, {kWeak});
  EXPECT_TRUE(heard(bad_windows));
  EXPECT_NE(status(), before);
}

}  // namespace
}  // namespace kestrin::test
