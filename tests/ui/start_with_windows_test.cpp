// The Run entry that starts the program with Windows: written with the running program's
// path, replaced, removed, refused, and written again at start-up.

#include <gtest/gtest.h>

#include "persist/start_with_windows.h"
#include "ui/main_window.h"
#include "ui/run_key.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

constexpr char kRefused[] = "Windows wouldn't let the program start with it (error 5).";
constexpr wchar_t kStale[] = L"\"C:\\Old place\\kestrin.exe\" --tray";

std::wstring this_program() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

class StartWithWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    remove_run_value();
  }
  void TearDown() override { remove_run_value(); }
  const std::wstring command = L"\"" + this_program() + L"\" --tray";
};

TEST_F(StartWithWindows, OnWritesTheQuotedProgramPathAndTray) {
  ASSERT_EQ(set_start_with_windows(true), std::nullopt);
  EXPECT_EQ(run_value(), command);
  EXPECT_EQ(split_command_line(*run_value()),
            (std::vector<std::wstring>{this_program(), L"--tray"}));
  // A value left by the program at another place is replaced, and on twice is still one.
  RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                  L"T-Mobile Kestrin", REG_SZ, kStale, sizeof(kStale));
  ASSERT_EQ(set_start_with_windows(true), std::nullopt);
  ASSERT_EQ(set_start_with_windows(true), std::nullopt);
  EXPECT_EQ(run_value(), command);
}

TEST_F(StartWithWindows, OffRemovesTheValueAndAMissingOneIsNoFailure) {
  ASSERT_EQ(set_start_with_windows(true), std::nullopt);
  EXPECT_EQ(set_start_with_windows(false), std::nullopt);
  EXPECT_EQ(run_value(), std::nullopt);
  EXPECT_EQ(set_start_with_windows(false), std::nullopt);
}

TEST_F(StartWithWindows, ARefusingRegistryGivesItsMessage) {
  RunKeyRefused refused;
  EXPECT_EQ(set_start_with_windows(true), kRefused);
  EXPECT_EQ(run_value(), std::nullopt);
  EXPECT_EQ(set_start_with_windows(false), std::nullopt);  // turning off never fails
}

TEST_F(StartWithWindows, StartUpWritesTheValueAgainOnlyWhenTheOptionIsOn) {
  struct Case {
    bool option;
    std::optional<std::wstring> before;
    bool refused;
    std::optional<std::wstring> after;
  };
  const Case cases[] = {
      {true, std::nullopt, false, command},      // removed by hand: back at the next start
      {true, kStale, false, command},            // the program was moved: its new place
      {false, kStale, false, kStale},            // not the program's business when off
      {true, std::nullopt, true, std::nullopt},  // refused: start-up goes on without a word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.value_or(L"none") + (c.option ? L" on" : L" off"));
    remove_run_value();
    if (c.before) {
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                      L"T-Mobile Kestrin", REG_SZ, c.before->c_str(),
                      static_cast<DWORD>((c.before->size() + 1) * sizeof(wchar_t)));
    }
    Settings settings;
    settings.router = kNoBoxAddress;
    settings.start_with_windows = c.option;
    std::optional<RunKeyRefused> refused;
    if (c.refused) refused.emplace();
    auto app = make_app({.arguments = {"kestrin.exe", "--tray"}, .settings = settings});
    ASSERT_TRUE(app);
    refused.reset();
    EXPECT_EQ(run_value(), c.after);
    EXPECT_EQ((*app)->main_window->text(MainControl::status_line),
              "T-Mobile Kestrin needs your router password. Press Router password to type it in.");
    EXPECT_EQ((*app)->main_window->checked(MainControl::start_with_windows_box), c.option);
  }
}

}  // namespace
}  // namespace kestrin::test
