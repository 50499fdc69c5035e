// The notification-area icon: its record, what its events do, its menu and re-adding it.

#include <gtest/gtest.h>

#include "alerts/tray_icon.h"
#include "persist/password_store.h"
#include "platform/wide_win.h"
#include "ui/main_window.h"
#include "ui/tray.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

TEST(TrayIconRecord, IsFilledAsTheShellExpects) {
  const HWND window = reinterpret_cast<HWND>(0x1234);
  const HICON drawn = reinterpret_cast<HICON>(0x5678);
  const NOTIFYICONDATAW icon = tray_icon_record(window, drawn, "T-Mobile Kestrin");
  // The size of the whole structure in a 64-bit build, where handles take eight bytes.
  EXPECT_EQ(icon.cbSize, 976u);
  EXPECT_EQ(icon.hWnd, window);
  EXPECT_EQ(icon.uID, 1u);
  // With version 4 behaviour the shell leaves out the standard tip unless NIF_SHOWTIP is set.
  EXPECT_EQ(icon.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
  EXPECT_EQ(icon.uCallbackMessage, 0x8002u);
  EXPECT_EQ(icon.hIcon, drawn);
  EXPECT_STREQ(icon.szTip, L"T-Mobile Kestrin");
  EXPECT_EQ(icon.uVersion, 4u);
  EXPECT_STREQ(icon.szInfo, L"");
  EXPECT_STREQ(icon.szInfoTitle, L"");
  EXPECT_EQ(icon.dwInfoFlags, 0u);
  EXPECT_EQ(icon.hBalloonIcon, nullptr);

  // The balloon leaves the icon and its tip as they are.
  const NOTIFYICONDATAW balloon = balloon_record(window, "title", "text");
  EXPECT_EQ(balloon.hWnd, window);
  EXPECT_EQ(balloon.uID, 1u);
  // The shell reads only the members that the flags name, so NIF_INFO alone cannot change the icon
  // or its tip.
  EXPECT_EQ(balloon.uFlags, static_cast<UINT>(NIF_INFO));
  EXPECT_STREQ(balloon.szInfoTitle, L"title");
  EXPECT_STREQ(balloon.szInfo, L"text");
  EXPECT_EQ(balloon.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
  EXPECT_EQ(balloon.uVersion, 4u);
}

TEST(TrayIconRecord, LongTextsAreCutAtTheirFields) {
  struct Case {
    std::size_t units;             // UTF-16 units given
    std::size_t tip, info, title;  // units kept
  };
  // The fields hold 128, 256 and 64 units with the closing null, which leaves 127, 255 and 63 for
  // text. At 64 units the tip and the text still fit whole, but the title loses one.
  const Case cases[] = {{10, 10, 10, 10},    {63, 63, 63, 63},    {64, 64, 64, 63},
                        {127, 127, 127, 63}, {128, 127, 128, 63}, {255, 127, 255, 63},
                        {256, 127, 255, 63}, {1000, 127, 255, 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    std::string text;
    // Mixing one-byte and two-byte letters tells units from bytes: 64 units are 96 bytes of UTF-8,
    // so a cut that counted bytes would come too early.
    for (std::size_t i = 0; i < c.units; ++i) text += (i % 2) ? "\xC3\xA9" : "a";  // é is one unit
    const NOTIFYICONDATAW icon = tray_icon_record(nullptr, nullptr, text);
    EXPECT_EQ(wcslen(icon.szTip), c.tip);
    const NOTIFYICONDATAW record = balloon_record(nullptr, text, text);
    EXPECT_EQ(wcslen(record.szInfo), c.info);
    EXPECT_EQ(wcslen(record.szInfoTitle), c.title);
    EXPECT_EQ(std::wstring(record.szInfo), to_wide(text).substr(0, c.info));
  }
}

// Each test gets its own App, started into the tray with its main window hidden. The stored
// password is deleted first because make_app expects none unless the router address starts with
// 127. Dereferencing app twice gives the App itself.
class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    app = make_tray_app();
    ASSERT_TRUE(app);
    ASSERT_FALSE(main().visible());
  }
  Window& main() { return *(*app)->main_window; }
  std::unique_ptr<TestApp> app;
};

TEST_F(Tray, ClickKeyboardAndBalloonClickOpenTheMainWindowInFront) {
  for (WORD event : {WORD(NIN_SELECT), WORD(NIN_KEYSELECT), WORD(NIN_BALLOONUSERCLICK)}) {
    SCOPED_TRACE(event);
    // Hiding first makes each event prove itself; settling lets the foreground change from the
    // hide finish before the event is sent.
    main().hide();
    settle();
    send_tray_event(**app, event);
    EXPECT_TRUE(main().visible());
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == main().hwnd(); }));
  }
  // A minimised window comes back to its size as well, not only to the taskbar.
  ShowWindow(main().hwnd(), SW_MINIMIZE);
  settle();
  ASSERT_TRUE(IsIconic(main().hwnd()));
  send_tray_event(**app, NIN_SELECT);
  EXPECT_FALSE(IsIconic(main().hwnd()));
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == main().hwnd(); }));
}

// A left click reaches a version 4 icon both as mouse messages and as NIN_SELECT, so reacting to
// the button messages too would handle one click twice.
TEST_F(Tray, OtherEventsChangeNothing) {
  for (WORD event : {WORD(WM_MOUSEMOVE), WORD(WM_LBUTTONDOWN), WORD(WM_LBUTTONUP),
                     WORD(NIN_BALLOONSHOW), WORD(NIN_BALLOONHIDE), WORD(NIN_BALLOONTIMEOUT)}) {
    SCOPED_TRACE(event);
    send_tray_event(**app, event);
    pump();
    EXPECT_FALSE(main().visible());
    EXPECT_FALSE(take_quit());
  }
}

// The menu that a right-click shows, read and answered from inside its own loop.
struct MenuSeen {
  // answer_menu appends without clearing, so a reused MenuSeen gathers the items of each menu; the
  // test compares the list only after the first.
  std::vector<std::wstring> items;
  UINT default_item = static_cast<UINT>(-1);
};

// Call this before the event that opens the menu: the menu's loop blocks the test, and the timer
// armed here is what gets in. The callback holds seen by reference, so it must outlive the menu.
void answer_menu(MenuSeen& seen, std::optional<wchar_t> key) {
  during_next_modal_loop([&seen, key] {
    HWND menu_window = FindWindowW(L"#32768", nullptr);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t text[64] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      seen.items.push_back(text);
    }
    // FALSE asks for the command identifier, not the position, so the 1 that the test expects is
    // an identifier.
    seen.default_item = GetMenuDefaultItem(menu, FALSE, 0);
    if (key) {
      PostMessageW(menu_window, WM_CHAR, *key, 0);  // the item's underlined letter
    } else {
      EndMenu();  // clicked elsewhere
    }
  });
}

TEST_F(Tray, RightClickMenuOpensOrExitsOrDoesNothing) {
  MenuSeen seen;
  answer_menu(seen, std::nullopt);
  send_tray_event(**app, WM_CONTEXTMENU);
  // A separator (no text) keeps Exit apart; every item has its letter.
  EXPECT_EQ(seen.items, (std::vector<std::wstring>{L"&Open", L"Signal &history", L"", L"E&xit"}));
  EXPECT_EQ(seen.default_item, 1u);
  pump();
  EXPECT_FALSE(main().visible());
  EXPECT_FALSE(take_quit());

  answer_menu(seen, L'o');
  send_tray_event(**app, WM_CONTEXTMENU);
  EXPECT_TRUE(main().visible());
  pump();
  EXPECT_FALSE(take_quit());

  main().hide();
  settle();
  answer_menu(seen, L'h');
  send_tray_event(**app, WM_CONTEXTMENU);
  EXPECT_TRUE(pump_until([&] { return (*app)->history_window->visible(); }));
  EXPECT_FALSE(main().visible());
  (*app)->history_window->hide();
  settle();

  answer_menu(seen, L'x');
  send_tray_event(**app, WM_CONTEXTMENU);
  // take_quit clears the flag as it reads it, so the wait ends on the first true.
  EXPECT_TRUE(pump_until([] { return take_quit(); }));
  EXPECT_FALSE(main().visible());
  // Exit removed the icon already.
  EXPECT_FALSE(remove_tray_icon(main().hwnd()));
}

TEST_F(Tray, ExitButtonRemovesTheIconAndEndsTheLoop) {
  main().show();
  click(main().control(MainControl::exit));
  EXPECT_TRUE(pump_until([] { return take_quit(); }));
  EXPECT_FALSE(remove_tray_icon(main().hwnd()));
}

// Explorer broadcasts TaskbarCreated when it makes a new taskbar, which has none of the old icons.
// Removing the icon by hand imitates that loss.
TEST_F(Tray, TaskbarCreatedAddsTheIconAgain) {
  ASSERT_TRUE(remove_tray_icon(main().hwnd()));  // the icon start-up added
  // A second removal must fail: this proves that the icon is gone, so the successful removal at
  // the end can only come from the re-adding.
  ASSERT_FALSE(remove_tray_icon(main().hwnd()));
  SendMessageW(main().hwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE((*app)->tray->added());
  EXPECT_TRUE(remove_tray_icon(main().hwnd()));
}

}  // namespace
}  // namespace kestrin::test
