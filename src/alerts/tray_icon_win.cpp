#include "alerts/tray_icon.h"

#include <algorithm>
#include <string>

#include "platform/wide_win.h"

namespace kestrin {
namespace {

// The full record, guidItem and hBalloonIcon included.
static_assert(sizeof(NOTIFYICONDATAW) == 976);

constexpr UINT kIconFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;

template <std::size_t N>
void copy_cut(wchar_t (&field)[N], std::string_view text) {
  const std::wstring wide = to_wide(text);
  const std::size_t count = std::min(wide.size(), N - 1);
  std::copy_n(wide.begin(), count, field);
  field[count] = L'\0';
}

}  // namespace

NOTIFYICONDATAW tray_icon_record(HWND main_window, std::string_view tip) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = main_window;
  data.uID = kTrayIconId;
  data.uFlags = kIconFlags;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);  // shared: never destroyed
  copy_cut(data.szTip, tip);
  data.uVersion = NOTIFYICON_VERSION_4;
  return data;
}

NOTIFYICONDATAW balloon_record(HWND main_window, std::string_view tip, std::string_view title,
                               std::string_view text) {
  NOTIFYICONDATAW data = tray_icon_record(main_window, tip);
  data.uFlags = kIconFlags | NIF_INFO;
  copy_cut(data.szInfo, text);
  copy_cut(data.szInfoTitle, title);
  data.dwInfoFlags = NIIF_INFO;
  return data;
}

bool add_tray_icon(HWND main_window, std::string_view tip) {
  NOTIFYICONDATAW data = tray_icon_record(main_window, tip);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  // Version 4: the callback carries the event in LOWORD(lParam) and the anchor in wParam.
  return Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
}

void show_balloon(HWND main_window, std::string_view tip, std::string_view title,
                  std::string_view text) {
  NOTIFYICONDATAW data = balloon_record(main_window, tip, title, text);
  Shell_NotifyIconW(NIM_MODIFY, &data);  // no icon, no balloon: the other warnings still come
}

bool remove_tray_icon(HWND main_window) {
  NOTIFYICONDATAW data = tray_icon_record(main_window, "");
  return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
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

}  // namespace kestrin
