// kestrin.exe with a winmm.dll planted beside it (planted_winmm.c), and Wine told to prefer a
// native winmm.dll, as Windows' search order does for a library that is not a known DLL: the
// program checks a box and plays its sounds, and the planted DLL never runs. Wine's sound
// output goes to the capture file KESTRIN_SOUND_CAPTURE, so the sounds are heard to come
// from System32's winmm.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "box_simulator.h"
#include "persist/password_store.h"
#include "persist/settings.h"
#include "platform/wide_win.h"
#include "ui/program_process.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

constexpr wchar_t kMarker[] = L"planted dll ran.txt";

// A plain PCM WAV file of `samples`: mono, 16 bits, 22050 Hz.
std::string wave_file(const std::string& samples) {
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  const auto size = static_cast<std::uint32_t>(samples.size());
  return "RIFF" + u32(36 + size) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(22050) +
         u32(22050 * 2) + u16(2) + u16(16) + "data" + u32(size) + samples;
}

// A sawtooth of its own per seed, so two sounds are told apart in the capture.
std::string samples(int seed) {
  std::string bytes;
  for (int i = 0; i < 22050 / 4; ++i) {
    const auto value = static_cast<std::int16_t>(((i * seed) % 200 - 100) * 100);
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  return bytes;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Tells Wine in which order to look for winmm.dll in one program (by its file name): "native,
// builtin" takes a winmm.dll file found by the search order before Wine's own, as Windows does
// for a library that is not a known DLL; "" gives none at all. These are the overrides that
// WINEDLLOVERRIDES gives too, but a program started from this one takes that variable from
// the test runner's environment, whatever this process sets.
class WinmmLoadOrder {
 public:
  WinmmLoadOrder(const std::filesystem::path& exe, const std::wstring& order)
      : key_(L"Software\\Wine\\AppDefaults\\" + exe.filename().wstring() + L"\\DllOverrides") {
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"winmm", REG_SZ, order.c_str(),
                              static_cast<DWORD>((order.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  ~WinmmLoadOrder() { RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"winmm"); }
  WinmmLoadOrder(const WinmmLoadOrder&) = delete;
  WinmmLoadOrder& operator=(const WinmmLoadOrder&) = delete;

 private:
  std::wstring key_;
};

// The main window's status line: the text box its "Status:" label stands before.
std::string status_of(HWND main) {
  HWND label = FindWindowExW(main, nullptr, L"Static", L"Stat&us:");
  HWND line = label ? GetWindow(label, GW_HWNDNEXT) : nullptr;
  if (!line) return "(no status line)";
  wchar_t text[1024] = {};
  SendMessageW(line, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return to_utf8(text);
}

// The "Play it" button of the bad sound (the first) or of the good sound (the second).
HWND play_button(HWND main, bool good) {
  HWND bad = FindWindowExW(main, nullptr, L"Button", L"Play it");
  return good && bad ? FindWindowExW(main, bad, L"Button", L"Play it") : bad;
}

class PlantedDll : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    forget_capture();
    exe = folder.path() / "kestrin.exe";
    std::filesystem::copy_file(program_under_test(), exe);
    std::ofstream(folder.path() / "warning.wav", std::ios::binary) << wave_file(warning);
    std::ofstream(folder.path() / "played.wav", std::ios::binary) << wave_file(played);
  }
  void TearDown() override { forget_router_password(); }

  // Settings that point the program at the simulated box, checked once at the start, and
  // its password in the credential store.
  void prepare(Settings settings) {
    ASSERT_EQ(box.start(), std::nullopt);
    settings.router = box.address();
    settings.every = 3600;
    settings.popup = false;
    settings.notification = false;
    ASSERT_EQ(save_settings(settings, folder.path() / "Kestrin settings.txt"), std::nullopt);
    ASSERT_EQ(store_router_password("kestrin-test-password"), std::nullopt);
  }
  bool asked_for_devices() const {
    for (const RecordedRequest& request : box.requests()) {
      if (request.target == "/TMI/v1/network/telemetry?get=clients") return true;
    }
    return false;
  }

  void forget_capture() {
    std::error_code ignored;
    std::filesystem::remove(capture, ignored);
  }
  bool heard(const std::string& sound) {
    return pump_until([&] { return read_bytes(capture) == sound; }, 15s);
  }
  std::string path_of(const char* name) const { return to_utf8((folder.path() / name).wstring()); }
  bool marker_left() const { return std::filesystem::exists(folder.path() / kMarker); }

  const std::filesystem::path capture = KESTRIN_SOUND_CAPTURE;
  const std::string warning = samples(7);
  const std::string played = samples(13);
  ScratchFolder folder;
  std::filesystem::path exe;
  BoxSimulator box{BoxModel::arcadyan_kvd21};
};

// The attack itself, on a program that imports winmm.dll (winmm_importer.c): the plant runs.
// Without it the case below could pass with a plant or an override that never works.
TEST_F(PlantedDll, RunsInAProgramThatImportsWinmm) {
  std::filesystem::copy_file(PLANTED_WINMM, folder.path() / "winmm.dll");
  const std::filesystem::path importer = folder.path() / "importer.exe";
  std::filesystem::copy_file(WINMM_IMPORTER, importer);
  WinmmLoadOrder native_first(importer, L"native,builtin");
  Running program(importer, L"");
  ASSERT_TRUE(program.started());
  EXPECT_NE(program.wait_for_exit(), std::nullopt);
  EXPECT_TRUE(marker_left());
}

TEST_F(PlantedDll, NeverRunsWhileTheProgramChecksTheBoxAndPlaysItsSounds) {
  std::filesystem::copy_file(PLANTED_WINMM, folder.path() / "winmm.dll");
  Settings settings;
  // A watched device that is not on the box: the first check warns that it dropped off.
  settings.watch = {"02:00:00:00:ff:01"};
  settings.warn_gone = true;
  settings.sound = true;
  settings.sound_bad = path_of("warning.wav");
  settings.sound_good = path_of("played.wav");
  ASSERT_NO_FATAL_FAILURE(prepare(settings));

  WinmmLoadOrder native_first(exe, L"native,builtin");
  Running program(exe, L"--tray");
  ASSERT_TRUE(program.started());
  HWND main = main_window_of(program);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(pump_until([&] { return asked_for_devices(); }, 30s));
  EXPECT_TRUE(heard(warning)) << "the warning's sound; status: " << status_of(main);

  forget_capture();
  HWND play = play_button(main, /*good*/ true);
  ASSERT_NE(play, nullptr);
  PostMessageW(play, BM_CLICK, 0, 0);
  EXPECT_TRUE(heard(played)) << "Play it; status: " << status_of(main);
  EXPECT_EQ(status_of(main).find("couldn't be played"), std::string::npos) << status_of(main);

  exit_through_button(program, main);
  EXPECT_FALSE(marker_left());
}

// With no winmm.dll to be had the program still starts; a sound is then one that Windows
// couldn't play, told as such.
TEST_F(PlantedDll, WithoutWinmmTheProgramStartsAndSaysTheSoundCouldNotBePlayed) {
  Settings settings;
  settings.sound_bad = path_of("warning.wav");
  ASSERT_NO_FATAL_FAILURE(prepare(settings));

  WinmmLoadOrder none(exe, L"");
  Running program(exe, L"--tray");
  ASSERT_TRUE(program.started());
  HWND main = main_window_of(program);
  ASSERT_NE(main, nullptr);
  // The start-up check's status line first, which would replace the sound's message.
  ASSERT_TRUE(pump_until([&] { return status_of(main).starts_with("Checked at"); }, 30s))
      << status_of(main);
  HWND play = play_button(main, /*good*/ false);
  ASSERT_NE(play, nullptr);
  PostMessageW(play, BM_CLICK, 0, 0);
  const std::string expected = "Your sound \"" + path_of("warning.wav") +
                               "\" couldn't be played (Windows couldn't read it), so the Windows "
                               "sound played instead.";
  EXPECT_TRUE(pump_until([&] { return status_of(main) == expected; }, 10s)) << status_of(main);
  exit_through_button(program, main);
}

}  // namespace
}  // namespace kestrin::test
