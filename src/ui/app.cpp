#include "ui/app.h"

#include <algorithm>

#include "alerts/tray_drawing.h"
#include "alerts/tray_icon.h"
#include "gateway/box_gate.h"
#include "persist/password_store.h"
#include "persist/settings.h"
#include "persist/start_with_windows.h"
#include "platform/thread.h"
#include "platform/wide_win.h"
#include "ui/accessibility.h"
#include "ui/alert_window.h"
#include "ui/box_settings_window.h"
#include "ui/check_scheduling.h"
#include "ui/device_list.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/tray.h"

namespace kestrin {
namespace {

// True when this is the only copy. The mutex of the copy that goes on is never closed:
// it lives as long as the process, and with it the single-copy rule.
bool claim_single_copy() {
  HANDLE mutex = CreateMutexW(/*security*/ nullptr, /*owned*/ FALSE, kSingleCopyMutex);
  const DWORD error = GetLastError();
  // A copy run as administrator made a mutex that a copy without those rights may not
  // open: it exists all the same.
  if ((mutex && error == ERROR_ALREADY_EXISTS) || (!mutex && error == ERROR_ACCESS_DENIED)) {
    if (mutex) CloseHandle(mutex);
    if (HWND running = FindWindowW(nullptr, to_wide(kMainWindowTitle).c_str())) {
      PostMessageW(running, kShowYourselfMessage, 0, 0);
    }
    return false;
  }
  // A mutex that cannot be made at all does not stop the program.
  return true;
}

}  // namespace

App::~App() {
  // Not reached through exit_program when a test releases its App: the icon must not
  // outlive its window. A second removal after exit_program fails harmlessly.
  tray.reset();
}

std::shared_ptr<App> start_app(const AppOptions& options) {
  if (options.single_copy && !claim_single_copy()) return nullptr;
  if (!prepare_toolkit()) return nullptr;

  auto app = std::make_shared<App>();
  app->settings_path = options.settings_path.value_or(settings_file_path());
  LoadedSettings loaded = read_settings_file(app->settings_path);
  app->watch.settings = std::move(loaded.settings);
  app->settings_unreadable = loaded.unreadable;
  // Where the router password may go: the box it was last accepted by, at a home address.
  box_gate().expect_box(app->watch.settings.box_id);
  allow_public_router(app->watch.settings.allow_public_router);
  // The history lives beside the settings: beside the program, or in a test's own folder.
  app->history_path = options.history_path.value_or(
      options.settings_path ? app->settings_path.parent_path() / "Kestrin history.csv"
                            : history_file_path());

  const int dpi = options.dpi.value_or(screen_dpi());
  app->main_window = build_main_window(app->watch.settings, dpi);
  if (!app->main_window) return nullptr;
  app->password_window = build_password_window(dpi);
  app->box_settings_window = build_box_settings_window(dpi);
  app->alert_window = build_alert_window(dpi);
  app->history_window = build_history_window(dpi);
  if (!app->password_window || !app->box_settings_window || !app->alert_window ||
      !app->history_window)
    return nullptr;

  // Written again at every start, so that a program moved elsewhere starts from its new
  // place. A failure shows only when the user switches the option in the main window.
  if (app->watch.settings.start_with_windows) (void)set_start_with_windows(true);

  // The program's own icon until the first check. A taskbar still busy at sign-in refuses
  // the add for a while: it is tried again; without a taskbar now, "TaskbarCreated" adds it.
  app->tray =
      std::make_unique<TrayIcon>(app->main_window->hwnd(), options.dpi.value_or(taskbar_dpi(dpi)));
  app->tray->add();

  app->taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  wire_main_window(app);
  wire_password_window(app);
  wire_box_settings_window(app);
  wire_alert_window(app);
  wire_history_window(app);

  app->tray_only = std::ranges::find(options.arguments, kTrayArgument) != options.arguments.end();

  set_main_status(*app, kCheckingText);
  refresh_device_list(*app);
  arm_check_timer(*app);

  const bool have_password = !read_router_password().empty();
  if (have_password) {
    start_check(*app, CheckTrigger::start_up);
    if (!app->tray_only) {
      show_main_window(*app);
      app->main_window->focus(MainControl::device_list);
    }
  } else {
    show_no_password_in_tray(*app);
    set_main_status(
        *app, "T-Mobile Kestrin needs your router password. Press Router password to type it in.");
    if (!app->tray_only) {
      show_main_window(*app);
      open_password_dialog(*app);
    }
  }
  return app;
}

void run_message_loop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) process_message(message);
}

int run_program(const AppOptions& options) {
  std::shared_ptr<App> app = start_app(options);
  if (!app) return 0;
  release_unused_stack();
  run_message_loop();
  // A check still running on its worker is not waited for; it holds only its own copies.
  return 0;
}

void show_main_window(App& app) {
  HWND main = app.main_window->hwnd();
  // A minimised window stays a taskbar button when it is merely shown.
  if (IsIconic(main)) {
    ShowWindow(main, SW_RESTORE);
  } else {
    app.main_window->show();
  }
  bring_to_front(main);
}

void set_main_status(App& app, std::string_view text) {
  app.main_window->set_text(MainControl::status_line, text);
  announce_live(app.main_window->control(MainControl::status_line));
}

}  // namespace kestrin
