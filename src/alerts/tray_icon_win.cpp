#include "alerts/tray_icon.h"

#include <algorithm>
#include <string>

#include "alerts/tray_drawing.h"
#include "platform/wide_win.h"

namespace kestrin {
namespace {

// The full record, guidItem and hBalloonIcon included.
static_assert(sizeof(NOTIFYICONDATAW) == 976);

constexpr UINT kIconFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;

ShellNotifyCall& shell_notify() {
  static ShellNotifyCall call = Shell_NotifyIconW;
  return call;
}

BOOL notify(DWORD message, NOTIFYICONDATAW& data) { return shell_notify()(message, &data); }

template <std::size_t N>
void copy_cut(wchar_t (&field)[N], std::string_view text) {
  const std::wstring wide = to_wide(text);
  const std::size_t count = std::min(wide.size(), N - 1);
  std::copy_n(wide.begin(), count, field);
  field[count] = L'\0';
}

}  // namespace

ShellNotifyCall replace_shell_notify(ShellNotifyCall call) {
  ShellNotifyCall old = std::move(shell_notify());
  shell_notify() = call ? std::move(call) : ShellNotifyCall(Shell_NotifyIconW);
  return old;
}

NOTIFYICONDATAW tray_icon_record(HWND main_window, HICON icon, std::string_view tip) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = main_window;
  data.uID = kTrayIconId;
  data.uFlags = kIconFlags;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon;  // the shell keeps its own copy
  copy_cut(data.szTip, tip);
  data.uVersion = NOTIFYICON_VERSION_4;
  return data;
}

NOTIFYICONDATAW balloon_record(HWND main_window, std::string_view title, std::string_view text,
                               DWORD extra_flags) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = main_window;
  data.uID = kTrayIconId;
  data.uFlags = NIF_INFO;
  copy_cut(data.szInfo, text);
  copy_cut(data.szInfoTitle, title);
  data.dwInfoFlags = NIIF_INFO | extra_flags;
  data.uVersion = NOTIFYICON_VERSION_4;
  return data;
}

void show_balloon(HWND main_window, std::string_view title, std::string_view text,
                  DWORD extra_flags) {
  NOTIFYICONDATAW data = balloon_record(main_window, title, text, extra_flags);
  notify(NIM_MODIFY, data);  // no icon, no balloon: the other warnings still come
}

bool remove_tray_icon(HWND main_window) {
  NOTIFYICONDATAW data = tray_icon_record(main_window, nullptr, "");
  return notify(NIM_DELETE, data) != FALSE;
}

TrayIcon::TrayIcon(HWND main_window, int dpi)
    : window_(main_window), dpi_(dpi), theme_(taskbar_theme()), size_(tray_icon_size(dpi)) {
  draw();
}

TrayIcon::~TrayIcon() { remove(); }

void TrayIcon::draw() {
  if (UniqueIcon drawn = draw_tray_icon(view_.picture, size_, theme_)) icon_ = std::move(drawn);
  ++drawings_;
}

bool TrayIcon::try_add() {
  NOTIFYICONDATAW data = tray_icon_record(window_, icon_.get(), view_.tip);
  // An add that timed out while the taskbar was busy may still have taken: then the icon
  // answers a modify, and only the version is missing.
  added_ = notify(NIM_MODIFY, data) || notify(NIM_ADD, data);
  // Version 4: the callback carries the event in LOWORD(lParam) and the anchor in wParam.
  if (added_) notify(NIM_SETVERSION, data);
  return added_;
}

void TrayIcon::start_retrying() {
  if (retrying()) return;
  if (SetTimer(window_, kTrayRetryTimerId, kTrayRetryMilliseconds, nullptr)) retry_ticks_ = 0;
}

void TrayIcon::stop_retrying() {
  if (!retrying()) return;
  KillTimer(window_, kTrayRetryTimerId);
  retry_ticks_ = -1;
}

void TrayIcon::add() {
  if (try_add()) return stop_retrying();
  start_retrying();
}

void TrayIcon::on_retry_timer() {
  if (!retrying()) return;
  ++retry_ticks_;
  // After two minutes the checks try it: they come less often.
  if (try_add() || retry_ticks_ >= kTrayRetryTicks) stop_retrying();
}

void TrayIcon::show(const TrayView& view) {
  const bool new_picture = view.picture != view_.picture;
  const bool new_tip = view.tip != view_.tip;
  view_ = view;
  if (new_picture) draw();
  if (!added_) {
    // While the retry timer runs it does the adding; after it gave up, every check does.
    if (!retrying()) try_add();
    return;
  }
  if (!new_picture && !new_tip) return;
  NOTIFYICONDATAW data = tray_icon_record(window_, icon_.get(), view_.tip);
  // A modify that fails means the shell lost the icon without "TaskbarCreated".
  if (!notify(NIM_MODIFY, data)) try_add();
}

void TrayIcon::send_redrawn() {
  draw();
  if (!added_) return;
  NOTIFYICONDATAW data = tray_icon_record(window_, icon_.get(), view_.tip);
  if (!notify(NIM_MODIFY, data)) try_add();
}

void TrayIcon::set_dpi(int dpi) {
  dpi_ = dpi;
  const int size = tray_icon_size(dpi);
  if (size == size_) return;
  size_ = size;
  send_redrawn();
}

void TrayIcon::on_theme_change() {
  const TrayTheme theme = taskbar_theme();
  if (theme == theme_) return;
  theme_ = theme;
  send_redrawn();
}

void TrayIcon::on_taskbar_created(int dpi) {
  added_ = false;
  dpi_ = dpi;
  const int size = tray_icon_size(dpi);
  if (size != size_) {
    size_ = size;
    draw();
  }
  add();
}

void TrayIcon::remove() {
  stop_retrying();
  // Also when the add seemed to fail: one that timed out may have taken. A failure does
  // not keep the program alive.
  remove_tray_icon(window_);
  added_ = false;
}

void bring_to_front(HWND window) {
  // Every failure here is ignored: at worst the window shows without the focus.
  const DWORD foreground_thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const DWORD this_thread = GetCurrentThreadId();
  if (foreground_thread != 0 && foreground_thread != this_thread) {
    const bool attached = AttachThreadInput(this_thread, foreground_thread, TRUE) != FALSE;
    BringWindowToTop(window);
    SetForegroundWindow(window);
    if (attached) AttachThreadInput(this_thread, foreground_thread, FALSE);
  } else {
    BringWindowToTop(window);
    SetForegroundWindow(window);
  }
}

bool ours_in_front() {
  HWND front = GetForegroundWindow();
  DWORD process = 0;
  if (front) GetWindowThreadProcessId(front, &process);
  return !front || process == GetCurrentProcessId();
}

bool show_politely(HWND window, bool may_take_focus) {
  if (may_take_focus && ours_in_front()) {
    ShowWindow(window, SW_SHOW);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    return true;
  }
  // Just behind the window in front, so that nothing covers a presentation or a game; the
  // flashing button tells of it instead. Behind a topmost window it would become topmost
  // itself, so there it goes to the top of the ordinary windows.
  HWND front = GetForegroundWindow();
  const bool behind =
      front && front != window && !(GetWindowLongW(front, GWL_EXSTYLE) & WS_EX_TOPMOST);
  constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  // Placed while still hidden, and again once shown, in case showing raised it.
  if (behind) SetWindowPos(window, front, 0, 0, 0, 0, kOrderOnly);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  if (behind) SetWindowPos(window, front, 0, 0, 0, 0, kOrderOnly);
  FLASHWINFO flash{sizeof(flash), window, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
  FlashWindowEx(&flash);
  return false;
}

}  // namespace kestrin
