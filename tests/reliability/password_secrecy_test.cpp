// The router password goes to the box and nowhere else: after checks (good, refused,
// failing), the box settings actions and settings saves made with a password nobody could
// mistake, no file in the settings folder or the working folder holds it, nor anything the
// process wrote to standard output or standard error, nor any text meant for the user.

#ifdef _WIN32
#include <io.h>
#define KESTRIN_DUP _dup
#define KESTRIN_DUP2 _dup2
#define KESTRIN_CLOSE _close
#define KESTRIN_FILENO _fileno
#else
#include <unistd.h>
#define KESTRIN_DUP dup
#define KESTRIN_DUP2 dup2
#define KESTRIN_CLOSE close
#define KESTRIN_FILENO fileno
#endif

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "box_simulator.h"
#include "gateway/box_info.h"
#include "gateway/sign_in.h"
#include "gateway/wifi.h"
#include "json/json.h"
#include "persist/settings.h"
#include "persist/temp_folder.h"
#include "watch/change_detection.h"
#include "watch/check_cycle.h"
#include "watch/device_list.h"

namespace kestrin {
namespace {

using test::read_bytes;
using test::TempFolder;

const std::string kPassword =
    "Kestrin-\"Secret\"\\Pa55-\xC3\x9Cn\xC3\xAF"
    "c\xC3\xB6"
    "de-7391";

// The password as bytes, as a JSON string's inside and as UTF-16 (little-endian), the
// forms a file or an output could hold it in.
std::vector<std::string> password_forms() {
  std::string json = to_json(JsonValue(kPassword));
  json = json.substr(1, json.size() - 2);
  std::string utf16;
  for (const char16_t unit : utf8_to_utf16(kPassword)) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  return {kPassword, json, utf16};
}

bool holds_password(const std::string& bytes) {
  for (const std::string& form : password_forms()) {
    if (bytes.find(form) != std::string::npos) return true;
  }
  return false;
}

// Standard output and standard error go to files while it lives.
class CapturedOutput {
 public:
  CapturedOutput(const std::filesystem::path& out, const std::filesystem::path& err)
      : out_(redirect(stdout, out)), err_(redirect(stderr, err)) {}
  ~CapturedOutput() {
    restore(stdout, out_);
    restore(stderr, err_);
  }

 private:
  static int redirect(std::FILE* stream, const std::filesystem::path& path) {
    std::fflush(stream);
    std::cout.flush();
    const int saved = KESTRIN_DUP(KESTRIN_FILENO(stream));
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    KESTRIN_DUP2(KESTRIN_FILENO(file), KESTRIN_FILENO(stream));
    std::fclose(file);
    return saved;
  }
  static void restore(std::FILE* stream, int saved) {
    std::cout.flush();
    std::fflush(stream);
    KESTRIN_DUP2(saved, KESTRIN_FILENO(stream));
    KESTRIN_CLOSE(saved);
  }
  int out_;
  int err_;
};

class PasswordSecrecy : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.set_password(kPassword);
    ASSERT_EQ(box_.start(), std::nullopt);
    // Whatever the core writes by a relative path lands in the folder as well.
    working_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override { std::filesystem::current_path(working_folder_); }

  void expect_no_password(const std::string& text, const std::string& where) {
    EXPECT_FALSE(holds_password(text)) << where << ": " << text;
  }

  TempFolder folder_;
  std::filesystem::path working_folder_;
  BoxSimulator box_{BoxModel::arcadyan_g5ar};
};

TEST_F(PasswordSecrecy, NotInAnyFileNorInTheOutput) {
  const auto settings_path = folder_.path() / "Kestrin settings.txt";
  const auto out_path = folder_.path() / "stdout.txt";
  const auto err_path = folder_.path() / "stderr.txt";
  {
    CapturedOutput captured(out_path, err_path);
    std::printf("captured\n");  // shows that the capture works

    WatchState state;
    state.settings.router = box_.address();
    const auto check = [&](const std::string& password, bool sign_in) {
      CheckResult result = run_check({box_.address(), password, sign_in});
      for (const std::string& line : result.signal.lines) expect_no_password(line, "a signal line");
      if (!result.devices) expect_no_password(result.devices.message(), "a check's message");
      const CheckOutcome outcome = apply_check_result(state, std::move(result), "3:05 PM");
      expect_no_password(outcome.status, "the status line");
      for (const AlertEvent& event : outcome.events) expect_no_password(event.text, "a warning");
      for (const std::string& row : device_list_view(state, std::nullopt).rows)
        expect_no_password(row, "a row");
      ASSERT_EQ(save_settings(state.settings, settings_path), std::nullopt);
    };

    check(kPassword, true);
    set_watched(state.settings, state.box_devices.at(0).mac, true);
    set_name(state.settings, state.box_devices.at(0).mac, "Laptop");
    check(kPassword, true);
    const std::string targets[] = {"/TMI/v1/auth/login", "/TMI/v1/network/telemetry?get=clients"};
    for (const std::string& target : targets) {
      box_.add_fault(Fault::answer(500), target);
      check(kPassword, true);
      box_.add_fault(Fault::cut(20), target);
      check(kPassword, true);
    }
    box_.set_password("another password");
    check(kPassword, true);  // refused
    check(kPassword, false);
    box_.set_password(kPassword);
    check(kPassword, true);

    // The box settings dialog's actions, signed in with a kept token.
    const BoxAccess access{box_.address(), kPassword, std::make_shared<TokenKeeper>()};
    for (const std::string& line : read_box_info(access))
      expect_no_password(line, "box information");
    Result<WifiSettings> wifi = read_wifi_settings(access);
    ASSERT_TRUE(wifi) << wifi.message();
    set_radios(*wifi, true, true, true);
    const Result<WifiSave> saved = write_wifi_settings(access, *wifi);
    EXPECT_TRUE(saved && *saved == WifiSave::saved) << saved.message();
    EXPECT_EQ(restart_box(access), std::nullopt);
    expect_no_password(sign_in(box_.address(), "wrong").message(), "a refused sign-in");
  }

  EXPECT_EQ(read_bytes(out_path), "captured\n");
  ASSERT_TRUE(std::filesystem::exists(settings_path));
  EXPECT_EQ(load_settings(settings_path).names.size(), 1u);  // the file is the one saved last
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_FALSE(holds_password(read_bytes(entry.path()))) << entry.path();
  }
  EXPECT_GE(files, 3);  // the settings file and the two outputs at least
}

// The search itself finds each form the password could take.
TEST_F(PasswordSecrecy, EachFormIsFound) {
  for (const std::string& form : password_forms())
    EXPECT_TRUE(holds_password("before " + form + " after"));
  EXPECT_FALSE(holds_password("Kestrin-\"Secret\""));
}

}  // namespace
}  // namespace kestrin
