#include "ui/tray.h"

#include <windowsx.h>

#include "alerts/sound.h"
#include "alerts/tray_drawing.h"
#include "alerts/tray_icon.h"
#include "platform/handle_win.h"
#include "ui/app.h"
#include "ui/history_window.h"
#include "watch/labels.h"
#include "watch/tray_picture.h"

namespace kestrin {
namespace {

enum class Choice { none, open, history, exit };

constexpr UINT kOpenCommand = 1;
constexpr UINT kExitCommand = 2;
constexpr UINT kHistoryCommand = 3;

Choice choose_from_menu(App& app, POINT anchor) {
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return Choice::none;
  if (!AppendMenuW(menu.get(), MF_STRING, kOpenCommand, L"&Open") ||
      !AppendMenuW(menu.get(), MF_STRING, kHistoryCommand, L"Signal &history") ||
      !AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr) ||
      !AppendMenuW(menu.get(), MF_STRING, kExitCommand, L"E&xit")) {
    return Choice::none;
  }
  SetMenuDefaultItem(menu.get(), kOpenCommand, FALSE);
  HWND owner = app.main_window->hwnd();
  // Without this the menu would not close when the user clicks elsewhere; needed even
  // while the main window is hidden.
  SetForegroundWindow(owner);
  const UINT command = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                        anchor.x, anchor.y, 0, owner, nullptr));
  // Lets the menu's owner see a message, so a second right-click opens the menu again.
  PostMessageW(owner, WM_NULL, 0, 0);
  if (command == kOpenCommand) return Choice::open;
  if (command == kHistoryCommand) return Choice::history;
  if (command == kExitCommand) return Choice::exit;
  return Choice::none;
}

}  // namespace

void on_tray_message(App& app, WPARAM wparam, LPARAM lparam) {
  Choice choice = Choice::none;
  switch (LOWORD(lparam)) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case NIN_BALLOONUSERCLICK:
      choice = Choice::open;
      break;
    case WM_CONTEXTMENU:
      choice = choose_from_menu(app, POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
      break;
    default:
      break;
  }
  if (choice == Choice::open) show_main_window(app);
  if (choice == Choice::history) open_history_window(app);
  if (choice == Choice::exit) exit_program(app);
}

std::optional<LRESULT> on_tray_window_message(App& app, UINT message, WPARAM wparam,
                                              LPARAM /*lparam*/) {
  TrayIcon& tray = *app.tray;
  if (app.taskbar_created != 0 && message == app.taskbar_created) {
    // Explorer restarted (or the taskbar was made anew): the icon is gone with it.
    tray.on_taskbar_created(taskbar_dpi(tray.dpi()));
    return 0;
  }
  switch (message) {
    case WM_TIMER:
      if (wparam != kTrayRetryTimerId) return std::nullopt;
      tray.on_retry_timer();
      return 0;
    case WM_DPICHANGED:
      // The window's new DPI stands in for the taskbar's where there is no taskbar to ask.
      tray.set_dpi(taskbar_dpi(HIWORD(wparam)));
      return std::nullopt;
    case WM_DISPLAYCHANGE:
      tray.set_dpi(taskbar_dpi(tray.dpi()));
      return std::nullopt;
    case WM_SETTINGCHANGE:  // "ImmersiveColorSet" for light and dark, or high contrast
    case WM_SYSCOLORCHANGE:
      tray.set_dpi(taskbar_dpi(tray.dpi()));
      tray.on_theme_change();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void show_check_in_tray(App& app, const SignalReading& signal, bool password_refused) {
  app.tray->show(tray_view_after_check(signal, password_refused, app.watch, clock_text()));
}

void show_no_password_in_tray(App& app) { app.tray->show(tray_view_without_password()); }

void exit_program(App& app) {
  app.tray->remove();  // a failure does not keep the program alive
  stop_sounds();
  PostMessageW(nullptr, WM_QUIT, 0, 0);
}

}  // namespace kestrin
