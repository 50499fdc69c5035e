// kestrin-demo-helper.exe: what the demonstration script asks of Windows (under Wine) besides
// running Kestrin itself.
//
//   kestrin-demo-helper store-password     reads one line from standard input and stores it as
//                                          the router password (Credential Manager)
//   kestrin-demo-helper open-box-settings  asks the running Kestrin to open its box settings
//                                          dialog (as Ctrl+comma does)
//   kestrin-demo-helper open-history       clicks the running Kestrin's "Signal history..." button
//   kestrin-demo-helper wait-visible TITLE SECONDS
//                                          waits until a window with that title is shown
//   kestrin-demo-helper close TITLE        closes (Kestrin hides) the window with that title
//   kestrin-demo-helper redraw TITLE       has the window with that title drawn afresh (X keeps
//                                          no picture of what a closed window uncovered)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "persist/password_store.h"
#include "platform/wide_win.h"

namespace {

constexpr UINT kOpenBoxSettings = WM_APP + 10;

int store_password() {
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (const auto failed = kestrin::store_router_password(password)) {
    std::fprintf(stderr, "%s\n", failed->c_str());
    return 1;
  }
  return 0;
}

int open_box_settings() {
  HWND main = FindWindowW(nullptr, L"T-Mobile Kestrin 1.1");
  if (!main || !PostMessageW(main, kOpenBoxSettings, 0, 0)) {
    std::fprintf(stderr, "Kestrin's main window was not found.\n");
    return 1;
  }
  return 0;
}

// Clicks the main window's "Signal history..." button, as the user would.
int open_history() {
  HWND main = FindWindowW(nullptr, L"T-Mobile Kestrin 1.1");
  HWND button = main ? FindWindowExW(main, nullptr, L"Button", L"Signal histor&y...") : nullptr;
  if (!button || !PostMessageW(button, BM_CLICK, 0, 0)) {
    std::fprintf(stderr, "Kestrin's Signal history button was not found.\n");
    return 1;
  }
  return 0;
}

int wait_visible(const std::string& title, int seconds) {
  const std::wstring wide = kestrin::to_wide(title);
  for (int i = 0; i < seconds * 10; ++i) {
    HWND window = FindWindowW(nullptr, wide.c_str());
    if (window && IsWindowVisible(window)) return 0;
    Sleep(100);
  }
  return 1;
}

int close(const std::string& title) {
  HWND window = FindWindowW(nullptr, kestrin::to_wide(title).c_str());
  return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}

int redraw(const std::string& title) {
  HWND window = FindWindowW(nullptr, kestrin::to_wide(title).c_str());
  return window && RedrawWindow(window, nullptr, nullptr,
                                RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN)
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "store-password") return store_password();
  if (command == "open-box-settings") return open_box_settings();
  if (command == "open-history") return open_history();
  if (command == "wait-visible" && argc > 3) return wait_visible(argv[2], std::atoi(argv[3]));
  if (command == "close" && argc > 2) return close(argv[2]);
  if (command == "redraw" && argc > 2) return redraw(argv[2]);
  std::fprintf(stderr,
               "usage: kestrin-demo-helper store-password | open-box-settings | open-history | "
               "wait-visible TITLE SECONDS"
               " | close TITLE\n");
  return 2;
}
