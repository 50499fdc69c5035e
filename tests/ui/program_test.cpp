// kestrin.exe itself, started as a separate process from a folder of its own: the single
// copy, "--tray", Exit (also while the box settings wait for a stalled box), the password
// dialog in front at a start without a password, and the router password kept out of its
// files and output while it checks a box.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "box_simulator.h"
#include "persist/password_store.h"
#include "platform/wide_win.h"
#include "ui/program_process.h"
#include "ui/run_key.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

constexpr wchar_t kPasswordTitle[] = L"T-Mobile Kestrin router password";

bool any_visible(DWORD process) {
  for (HWND window : windows_of(process, nullptr)) {
    if (IsWindowVisible(window)) return true;
  }
  return false;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    exe = folder.path() / "kestrin.exe";
    std::filesystem::copy_file(program_under_test(), exe);
  }
  void TearDown() override { forget_router_password(); }

  ScratchFolder folder;
  std::filesystem::path exe;
};

TEST_F(Program, TrayArgumentShowsNoWindowAndExitEndsTheProgram) {
  Running program(exe, L"--tray");
  ASSERT_TRUE(program.started());
  HWND main = main_window_of(program);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(any_visible(program.id()));
  exit_through_button(program, main);
}

TEST_F(Program, StartWithoutAPasswordPutsThePasswordDialogInFront) {
  Running program(exe, L"");
  ASSERT_TRUE(program.started());
  HWND main = main_window_of(program);
  ASSERT_NE(main, nullptr);
  const std::vector<HWND> dialogs = windows_of(program.id(), kPasswordTitle);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == dialogs.front(); }, 10s));
  EXPECT_TRUE(IsWindowVisible(main));
  exit_through_button(program, main);
}

// Any program on the desktop may post the program's own messages: a result message with a
// made-up parameter finds no result in its slot and does nothing.
TEST_F(Program, AForgedResultMessageFromAnotherProcessDoesNotCrashIt) {
  Running program(exe, L"--tray");
  ASSERT_TRUE(program.started());
  HWND main = main_window_of(program);
  ASSERT_NE(main, nullptr);
  const std::vector<HWND> windows = windows_of(program.id(), nullptr);
  // The program's own range of messages, with parameters that point nowhere.
  for (HWND window : windows) {
    for (UINT message = WM_APP; message <= WM_APP + 20; ++message) {
      if (message == WM_APP + 3 || message == WM_APP + 10) continue;  // show, open settings
      PostMessageW(window, message, 0x12345678, static_cast<LPARAM>(0xDEADBEEF0));
      PostMessageW(window, message, 1, 1);
    }
  }
  DWORD_PTR ignored = 0;
  EXPECT_NE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored), 0);
  EXPECT_EQ(program.wait_for_exit(500), std::nullopt);  // still running
  exit_through_button(program, main);
}

TEST_F(Program, SecondCopyBringsTheFirstToTheFrontAndEnds) {
  Running first(exe, L"--tray");
  ASSERT_TRUE(first.started());
  HWND main = main_window_of(first);
  ASSERT_NE(main, nullptr);
  ASSERT_FALSE(IsWindowVisible(main));
  ASSERT_TRUE(pump_until([] { return wine_tray_icons() == 1; }));

  Running second(exe, L"");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait_for_exit(), 0u);
  EXPECT_TRUE(
      pump_until([&] { return IsWindowVisible(main) && GetForegroundWindow() == main; }, 10s));
  // Only the first copy's windows exist: the second built nothing, icon included.
  EXPECT_EQ(windows_of(0, kMainTitle), std::vector<HWND>{main});
  EXPECT_EQ(wine_tray_icons(), 1);
  exit_through_button(first, main);
  // Exit took the icon away with it.
  EXPECT_TRUE(pump_until([] { return wine_tray_icons() == 0; }));
}

TEST_F(Program, TakenMutexWithoutAMainWindowEndsASecondCopyQuietly) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Kestrin single copy");
  ASSERT_NE(mutex, nullptr);
  Running program(exe, L"");
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.wait_for_exit(), 0u);
  EXPECT_TRUE(windows_of(0, kMainTitle).empty());
  CloseHandle(mutex);
}

// A first copy run as administrator holds a mutex that a copy without those rights may not
// open (ERROR_ACCESS_DENIED): an empty access list plays that here.
TEST_F(Program, AMutexItMayNotOpenEndsASecondCopyQuietly) {
  ACL empty_list;
  ASSERT_TRUE(InitializeAcl(&empty_list, sizeof(empty_list), ACL_REVISION));
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &empty_list, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
  UniqueKernelHandle mutex(CreateMutexW(&attributes, FALSE, L"Kestrin single copy"));
  ASSERT_TRUE(mutex);
  ASSERT_EQ(CreateMutexW(nullptr, FALSE, L"Kestrin single copy"), nullptr);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  Running program(exe, L"");
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.wait_for_exit(), 0u);
  EXPECT_TRUE(windows_of(0, kMainTitle).empty());
}

// With the option on, each start writes the Run entry again with the program's own place,
// between quotes, so that a path with spaces stays one argument and "--tray" the other.
TEST_F(Program, StartWritesTheRunEntryWithItsOwnPathInQuotes) {
  const std::filesystem::path place = folder.path() / "Kestrin with spaces";
  std::filesystem::create_directories(place);
  const std::filesystem::path moved = place / "kestrin.exe";
  std::filesystem::copy_file(exe, moved);
  Settings settings;
  settings.start_with_windows = true;
  ASSERT_EQ(save_settings(settings, place / "Kestrin settings.txt"), std::nullopt);
  remove_run_value();

  Running program(moved, L"--tray");
  ASSERT_TRUE(program.started());
  HWND main = main_window_of(program);
  ASSERT_NE(main, nullptr);
  const std::optional<std::wstring> command = run_value();
  remove_run_value();
  ASSERT_EQ(command, L"\"" + moved.wstring() + L"\" --tray");
  EXPECT_EQ(split_command_line(*command),
            (std::vector<std::wstring>{moved.wstring(), L"--tray"}));
  exit_through_button(program, main);
}

// The password is read from Credential Manager and goes to the box only: after checks
// that sign in, none of the files in the program's folder holds it, nor its output.
TEST_F(Program, TheRouterPasswordGoesToTheBoxAndNowhereElse) {
  const std::string secret = "Kestrin-Secret-Pa55-7391";
  BoxSimulator box(BoxModel::sercomm_g4se);
  box.set_password(secret);
  ASSERT_EQ(box.start(), std::nullopt);
  Settings settings;
  settings.router = box.address();
  settings.every = 10;
  settings.watch = {"02:00:00:00:a0:02"};
  ASSERT_EQ(save_settings(settings, folder.path() / "Kestrin settings.txt"), std::nullopt);
  ASSERT_EQ(store_router_password(secret), std::nullopt);

  const std::filesystem::path output = folder.path() / "output.txt";
  {
    Running program(exe, L"--tray", output);
    ASSERT_TRUE(program.started());
    HWND main = main_window_of(program);
    ASSERT_NE(main, nullptr);
    // The start-up check signs in with the stored password and asks for the devices.
    const auto signed_in_and_asked = [&] {
      for (const RecordedRequest& request : box.requests()) {
        if (request.target == "/TMI/v1/network/telemetry?get=clients") return true;
      }
      return false;
    };
    ASSERT_TRUE(pump_until(signed_in_and_asked, 30s));
    exit_through_button(program, main);
  }

  std::string utf16;
  for (const wchar_t unit : to_wide(secret)) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(utf16), std::string::npos) << entry.path();
  }
  EXPECT_GE(files, 3);  // the program, its settings and its output at least
}

// Exit while the box settings dialog waits for a box that never answers ends the program
// at once: nothing waits for the box's receive limit.
TEST_F(Program, ExitWhileTheBoxSettingsWaitForTheBoxEndsTheProgramAtOnce) {
  BoxSimulator box(BoxModel::sercomm_g4se);
  ASSERT_EQ(box.start(), std::nullopt);
  const std::string get_ap = "/TMI/v1/network/configuration/v2?get=ap";
  box.add_fault(Fault::stall(), get_ap, /*times=*/0);
  Settings settings;
  settings.router = box.address();
  ASSERT_EQ(save_settings(settings, folder.path() / "Kestrin settings.txt"), std::nullopt);
  ASSERT_EQ(store_router_password("kestrin-test-password"), std::nullopt);

  Running program(exe, L"--tray");
  ASSERT_TRUE(program.started());
  HWND main = main_window_of(program);
  ASSERT_NE(main, nullptr);
  PostMessageW(main, kOpenBoxSettingsMessage, 0, 0);  // Ctrl+comma
  const auto stalled = [&] {
    for (const RecordedRequest& request : box.requests()) {
      if (request.target == get_ap) return true;
    }
    return false;
  };
  ASSERT_TRUE(pump_until(stalled, 30s));
  const std::vector<HWND> dialogs = windows_of(program.id(), L"T-Mobile Kestrin box settings");
  ASSERT_EQ(dialogs.size(), 1u);
  // Both windows answer while the box keeps the dialog's read waiting.
  for (HWND window : {dialogs.front(), main}) {
    DWORD_PTR ignored = 0;
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &ignored), 0);
  }
  const auto exit_clicked = std::chrono::steady_clock::now();
  PostMessageW(FindWindowExW(main, nullptr, L"Button", L"E&xit"), BM_CLICK, 0, 0);
  // Well inside the 10 seconds the stalled read would still wait.
  EXPECT_EQ(program.wait_for_exit(5000), 0u);
  std::cout << "[ measured ] Exit during a stalled read ended the program in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - exit_clicked)
                   .count()
            << " ms\n";
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

std::string read_file(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(ProgramFile, CarriesItsManifestIconAndVersion) {
  const std::wstring path = to_wide(program_under_test());
  HMODULE image = LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))),
                             SizeofResource(image, found));
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
  FreeLibrary(image);
  EXPECT_EQ(manifest, read_file(KESTRIN_MANIFEST));

  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  auto value = [&](const wchar_t* name) {
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length))
      return std::wstring();
    return std::wstring(text);
  };
  EXPECT_EQ(value(L"ProductName"), L"T-Mobile Kestrin");
  EXPECT_EQ(value(L"ProductVersion"), L"1.1");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(1, 1)));  // 1.1
}

}  // namespace
}  // namespace kestrin::test
