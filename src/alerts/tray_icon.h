#pragma once
// The notification-area icon of the main window: adding it (again, when the taskbar was
// busy or made anew), drawing it from the last check, its balloon, and bringing one of the
// program's windows to the front.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <functional>
#include <string_view>

#include "alerts/tray_pixels.h"
#include "platform/handle_win.h"
#include "watch/tray_picture.h"

namespace kestrin {

inline constexpr UINT kTrayIconId = 1;
inline constexpr UINT kTrayCallbackMessage = WM_APP + 2;
// The main window's timer that tries the add again while the taskbar refuses it.
inline constexpr UINT_PTR kTrayRetryTimerId = 20;
inline constexpr UINT kTrayRetryMilliseconds = 2000;
inline constexpr int kTrayRetryTicks = 60;  // two minutes; after that, at every check

// Every call to the shell goes through this; tests put in one that fails. Gives back the
// call it replaces; an empty one restores Shell_NotifyIconW.
using ShellNotifyCall = std::function<BOOL(DWORD, NOTIFYICONDATAW*)>;
ShellNotifyCall replace_shell_notify(ShellNotifyCall call);

// The record every icon call sends: the icon, its messages to the main window, the tip,
// version 4. Texts longer than their fields are cut so that the last unit stays the
// terminating NUL.
NOTIFYICONDATAW tray_icon_record(HWND main_window, HICON icon, std::string_view tip);
// Only the balloon: the icon and its tip stay as they are. `extra_flags` go with NIIF_INFO
// (NIIF_NOSOUND, NIIF_RESPECT_QUIET_TIME).
NOTIFYICONDATAW balloon_record(HWND main_window, std::string_view title, std::string_view text,
                               DWORD extra_flags = 0);

// Replaces any earlier balloon. A failure is ignored: the other ways of warning still work.
void show_balloon(HWND main_window, std::string_view title, std::string_view text,
                  DWORD extra_flags = 0);
bool remove_tray_icon(HWND main_window);

// The icon as the program keeps it: what it shows, drawn at the taskbar's size, and
// whether the shell has it. Removes the icon when it goes.
class TrayIcon {
 public:
  TrayIcon(HWND main_window, int dpi);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon; when the shell refuses (a busy taskbar at sign-in), tries again every
  // 2 s for two minutes (on_retry_timer), and then at every show().
  void add();
  // Shows the view: redrawn only when the picture or the size changed, the tip only
  // when it changed. Adds the icon first when the shell does not have it.
  void show(const TrayView& view);
  // The taskbar's DPI changed: drawn again at the new size.
  void set_dpi(int dpi);
  // The taskbar's colours may have changed (light or dark mode, high contrast): drawn again
  // when they did.
  void on_theme_change();
  // "TaskbarCreated": the shell lost every icon.
  void on_taskbar_created(int dpi);
  void on_retry_timer();
  void remove();

  bool added() const { return added_; }
  bool retrying() const { return retry_ticks_ >= 0; }
  int dpi() const { return dpi_; }
  const TrayView& view() const { return view_; }
  HICON icon() const { return icon_.get(); }
  int size() const { return size_; }
  int drawings() const { return drawings_; }  // how often an icon was drawn
  const TrayTheme& theme() const { return theme_; }

 private:
  bool try_add();
  void start_retrying();
  void stop_retrying();
  void draw();
  void send_redrawn();

  HWND window_;
  int dpi_;
  TrayView view_ = tray_view_at_start();
  TrayTheme theme_;
  int size_;
  UniqueIcon icon_;
  bool added_ = false;
  int retry_ticks_ = -1;  // ticks of the retry timer so far; -1 while it is not running
  int drawings_ = 0;
};

// Makes the window the foreground window, also when another program's window has the
// focus now (Windows lets only the foreground thread hand the foreground on). Only for what
// the user asked for (a click on the icon or the balloon, a menu choice).
void bring_to_front(HWND window);

// Shows a window nobody asked for: in front with the focus only when the window in front is
// one of the program's own (or there is none) and `may_take_focus`; otherwise without
// activation, just behind the window in front, its taskbar button flashing. True when it
// took the focus.
bool show_politely(HWND window, bool may_take_focus);

// Whether the window in front is one of this program's, or there is none.
bool ours_in_front();

}  // namespace kestrin
