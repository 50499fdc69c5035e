/*
 * Lets a test drive the real App on the test's own thread. make_app writes a settings file, builds
 * the App on it and drains the queue; after that, posted messages wait until the test pumps,
 * directly or through a helper, or the App runs a modal loop. pump records a quit message in a
 * flag that take_quit reads and clears. during_next_modal_loop has to be called before the step
 * that blocks, since its timer is what reaches into that loop.
 */
#include "ui/ui_test_support.h"

#include <wincred.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <iostream>
#include <random>

#include "persist/password_store.h"
#include "platform/os_error.h"
#include "platform/wide_win.h"

namespace kestrin::test {
namespace {

// Shared by all tests in the process: a quit that is not taken is still set for the next one.
bool quit_seen = false;
std::function<void()> modal_action;

void CALLBACK modal_timer(HWND, UINT, UINT_PTR timer, DWORD) {
  // A timer repeats until it is killed, and the action may run a loop of its own, so this comes
  // first. Emptying the slot before the call lets the action arm the next one.
  KillTimer(nullptr, timer);
  std::function<void()> action = std::move(modal_action);
  modal_action = nullptr;
  if (action) action();
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("kestrin-test-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

bool start(TestApp& test_app, std::vector<std::string> arguments, std::optional<int> dpi) {
  AppOptions app_options;
  app_options.settings_path = test_app.settings_path();
  app_options.arguments = std::move(arguments);
  app_options.dpi = dpi;
  app_options.single_copy = false;
  test_app.app = start_app(app_options);
  if (!test_app.app) {
    // Wine under Xvfb has once failed to make a window in a CI run (the program ends
    // silently then, as it should); the case is about what follows, so it tries once more
    // and leaves the first failure in the output.
    std::cerr << "the App could not be built (" << os_error_text(static_cast<int>(GetLastError()))
              << "); trying once more\n";
    pump();
    Sleep(500);
    test_app.app = start_app(app_options);
  }
  EXPECT_NE(test_app.app, nullptr) << "the App could not be built";
  if (!test_app.app) return false;
  pump();
  return true;
}

}  // namespace

std::unique_ptr<TestApp> make_app(const TestAppOptions& options) {
  auto test_app = std::make_unique<TestApp>();
  Settings settings;
  settings.router = kNoBoxAddress;
  if (options.settings) settings = *options.settings;
  EXPECT_EQ(save_settings(settings, test_app->settings_path()), std::nullopt);
  // Tests talk to the box simulator or to nobody; never to a box on the network.
  if (!settings.router.starts_with("127.")) {
    EXPECT_TRUE(read_router_password().empty())
        << "with a stored password this App would check the box at " << settings.router;
  }
  if (!start(*test_app, options.arguments, options.dpi)) return nullptr;
  return test_app;
}

void restart(TestApp& test_app, std::vector<std::string> arguments) {
  // Read before the App is destroyed; 96, the standard scale, serves when there is none. The
  // settings file is not rewritten here, so the new App finds what the old one left.
  const std::optional<int> dpi = test_app.app ? std::optional(test_app.app->main_window->dpi()) : 96;
  test_app.app.reset();
  pump();
  start(test_app, std::move(arguments), dpi);
}

std::unique_ptr<TestApp> make_tray_app(std::optional<int> dpi) {
  return make_app({.arguments = {"kestrin.exe", "--tray"}, .dpi = dpi, .settings = std::nullopt});
}

void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Noted instead of obeyed, so the rest of the queue is still handled.
      quit_seen = true;
      continue;
    }
    process_message(message);
  }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Pumping and asking come before the clock, so done is asked at least once even with a limit
    // of zero.
    pump();
    if (done()) return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= 0ms) return false;
    // Wakes as soon as anything arrives; the bound only keeps `done` looked at.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Returns once the foreground window has stayed the same for 250 ms. A change seen 200 ms in
// restarts the count, so the return then comes at about 450 ms. After two seconds it gives up
// without failing.
void settle() {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  HWND last = GetForegroundWindow();
  auto still_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    pump();
    HWND now = GetForegroundWindow();
    if (now != last) {
      last = now;
      still_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - still_since >= 250ms) {
      return;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

bool take_quit() { return std::exchange(quit_seen, false); }

void during_next_modal_loop(std::function<void()> action) {
  modal_action = std::move(action);
  // With no window the timer belongs to the thread, so whichever loop dispatches the thread's
  // messages runs it, a menu's included. A second call before it fires replaces the first action.
  SetTimer(nullptr, 0, 50, &modal_timer);
}

// #32770 is the class of standard dialogs in general, so another dialog on this thread would be
// found as well; null means that none is open.
HWND find_message_box() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wcscmp(name, L"#32770") != 0) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

void click(HWND control) { SendMessageW(control, BM_CLICK, 0, 0); }

void type_text(HWND box, std::string_view text) {
  SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(to_wide(text).c_str()));
}

std::string text_of(HWND window) { return Window::window_text(window); }

std::vector<std::string> rows_of(HWND list) { return list_rows(list); }

void press_key(UINT virtual_key, bool ctrl) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  const BYTE old_ctrl = keys[VK_CONTROL];
  if (ctrl) {
    // The high bit marks a key as down in this thread's table, where GetKeyState looks. It stays
    // set through the pump so that the handlers see Ctrl held.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
  }
  HWND target = GetFocus();
  PostMessageW(target, WM_KEYDOWN, virtual_key, 1);
  PostMessageW(target, WM_KEYUP, virtual_key, static_cast<LPARAM>(0xC0000001));
  pump();
  if (ctrl) {
    GetKeyboardState(keys);
    keys[VK_CONTROL] = old_ctrl;
    SetKeyboardState(keys);
  }
}

void send_tray_event(App& app, WORD event, POINT anchor) {
  // Packed as a version 4 icon reports: x in the low half of wParam and y in the high half, the
  // event and icon number 1 likewise in lParam. An anchor of 300, 200 gives 0x00C8012C.
  const WPARAM where = MAKEWPARAM(static_cast<WORD>(anchor.x), static_cast<WORD>(anchor.y));
  SendMessageW(app.main_window->hwnd(), kTrayMessage, where, MAKELPARAM(event, 1));
}

int wine_tray_icons() {
  // Without Wine's own tray window the loop has no first child and the count is 0.
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  int icons = 0;
  for (HWND child = tray ? GetWindow(tray, GW_CHILD) : nullptr; child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (std::wstring(name) == L"__winex11_tray_icon") ++icons;
  }
  return icons;
}

bool is_visible(HWND window) { return IsWindowVisible(window) != FALSE; }

HWND focused() { return GetFocus(); }

void forget_router_password() { CredDeleteW(L"Kestrin router password", CRED_TYPE_GENERIC, 0); }

std::optional<std::string> stored_password_bytes() {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(L"Kestrin router password", CRED_TYPE_GENERIC, 0, &credential))
    return std::nullopt;
  // The blob comes with a length, not a closing null, and CredFree releases it, so the bytes are
  // copied by size first.
  std::string bytes(reinterpret_cast<const char*>(credential->CredentialBlob),
                    credential->CredentialBlobSize);
  CredFree(credential);
  return bytes;
}

}  // namespace kestrin::test
