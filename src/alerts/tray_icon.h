#pragma once
// The notification-area icon of the main window, its balloon, and bringing one of the
// program's windows to the front.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string_view>

namespace kestrin {

inline constexpr UINT kTrayIconId = 1;
inline constexpr UINT kTrayCallbackMessage = WM_APP + 2;

// The record every icon call sends: the icon, its messages to the main window, the tip,
// version 4 and, for a balloon, its title and text. Texts longer than their fields are cut
// so that the last unit stays the terminating NUL.
NOTIFYICONDATAW tray_icon_record(HWND main_window, std::string_view tip);
NOTIFYICONDATAW balloon_record(HWND main_window, std::string_view tip, std::string_view title,
                               std::string_view text);

// NIM_ADD, then NIM_SETVERSION; true when both worked.
bool add_tray_icon(HWND main_window, std::string_view tip);
// Replaces any earlier balloon. A failure is ignored: the other ways of warning still work.
void show_balloon(HWND main_window, std::string_view tip, std::string_view title,
                  std::string_view text);
bool remove_tray_icon(HWND main_window);

// Makes the window the foreground window, also when another program's window has the
// focus now (Windows lets only the foreground thread hand the foreground on).
void bring_to_front(HWND window);

}  // namespace kestrin
