#pragma once
// Driving the real program's windows from a test, the way a user or the shell would: real
// messages to the real controls, texts read back from them, and waiting by pumping the
// program's own message handling until a condition holds (with a time limit).

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persist/settings.h"
#include "ui/app.h"

namespace kestrin::test {

using namespace std::chrono_literals;

// A folder of its own for one test's settings file, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct TestApp {
  ScratchFolder folder;
  std::shared_ptr<App> app;
  App* operator->() const { return app.get(); }
  App& operator*() const { return *app; }
  std::filesystem::path settings_path() const { return folder.path() / "Kestrin settings.txt"; }
};

struct TestAppOptions {
  std::vector<std::string> arguments{"kestrin.exe"};
  std::optional<int> dpi = 96;
  // Saved to the settings file first. Without them the App gets settings that watch
  // kNoBoxAddress, so that a check it starts never leaves the machine.
  std::optional<Settings> settings;
};

// A loopback address where no box answers: a check there fails at once.
inline constexpr char kNoBoxAddress[] = "127.0.0.1";

// Builds the App as start-up does (without the single-copy mutex), in a scratch folder,
// then runs what start-up left queued. Fails the test when the App cannot be built.
std::unique_ptr<TestApp> make_app(const TestAppOptions& options = {});
// The same with "--tray": nothing shown.
std::unique_ptr<TestApp> make_tray_app(std::optional<int> dpi = 96);
// Ends the App and starts a new one on the same settings folder, as a new start of the
// program would (with "--tray" unless told otherwise). Fails the test when it cannot.
void restart(TestApp& test_app, std::vector<std::string> arguments = {"kestrin.exe", "--tray"});

// Runs queued messages through the program's own handling (keyboard navigation first) until
// `done` holds; false when the time limit passed first.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);
// Runs what is queued now.
void pump();
// After hiding the active window: pumps until the foreground has moved on and stayed put
// for a moment. Wine hands the activation to another process's window (its tray) a little
// later, which would otherwise take the foreground back from a window shown right after.
void settle();
// True once exit_program's WM_QUIT came through a pump; reading clears it.
bool take_quit();

// Runs `action` once from inside the next modal loop (a menu or a message box) on this
// thread, which would otherwise block the test.
void during_next_modal_loop(std::function<void()> action);

// A message box of this thread, as the program's questions show it; nullptr when none is open.
HWND find_message_box();

void click(HWND control);                         // BM_CLICK, as a mouse click does
void type_text(HWND box, std::string_view text);  // WM_SETTEXT, raising the text change
std::string text_of(HWND window);
std::vector<std::string> rows_of(HWND list);
// A key press on the focused control, through the message loop (so the keyboard navigation
// sees it first). With `ctrl`, Ctrl counts as held down meanwhile.
void press_key(UINT virtual_key, bool ctrl = false);

// The notification-area icon's callback as the shell sends it (version 4).
void send_tray_event(App& app, WORD event, POINT anchor = {10, 10});

// How many icons Wine's own notification area shows (no taskbar runs under Wine: it keeps
// one child window per icon).
int wine_tray_icons();

bool is_visible(HWND window);
HWND focused();

// The credential store, without going through the program.
void forget_router_password();
std::optional<std::string> stored_password_bytes();

}  // namespace kestrin::test
