// Every window on the screen it runs on: inside the screen less a 48-DIP taskbar with every
// control, nothing cut (status lines, the pop-up's warnings, the device rows), its own icon,
// unique access keys, and a window that cannot fit placed on its monitor, scrolling.
//
// scripts/wine-screens.sh runs the ScreenFit cases on 1366x768 at 100 % and 1920x1080 at
// 125 % and 150 %, each with a 48-DIP taskbar; scripts/wine-tests.sh runs them on its one
// screen.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>

#include "gateway/sign_in.h"
#include "internet/internet_settings.h"
#include "platform/wide_win.h"
#include "ui/alert_window.h"
#include "ui/auto_restart_group.h"
#include "ui/box_settings_window.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

constexpr int kTaskbarHeight = 48;  // DIP, at the bottom of the screen
constexpr int kMostClientHeight = 640;

struct Named {
  const char* name;
  Window* window;
};

std::vector<Named> windows_of(App& app) {
  return {{"main", app.main_window.get()},
          {"password", app.password_window.get()},
          {"box settings", app.box_settings_window.get()},
          {"warning", app.alert_window.get()},
          {"history", app.history_window.get()}};
}

// The screen as the program sees it, less the taskbar's band at its bottom.
RECT screen_less_taskbar() {
  const int dpi = screen_dpi();
  return {0, 0, GetSystemMetrics(SM_CXSCREEN),
          GetSystemMetrics(SM_CYSCREEN) - MulDiv(kTaskbarHeight, dpi, 96)};
}

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string describe(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") to (" +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

RECT screen_rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT client_on_screen(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

class Font {
 public:
  explicit Font(HWND control) : control_(control), dc_(GetDC(control)) {
    old_ = SelectObject(dc_, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  }
  ~Font() {
    SelectObject(dc_, old_);
    ReleaseDC(control_, dc_);
  }
  int width(const std::string& text) const {
    const std::wstring wide = to_wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
  }
  int line_height() const {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    return tm.tmHeight;
  }
  // The lines `text` takes when wrapped at `width`, each of its lines broken at words.
  int lines(const std::string& text, int wrap_width) const {
    RECT need{0, 0, wrap_width, 0};
    DrawTextW(dc_, to_wide(text).c_str(), -1, &need,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    return (need.bottom + line_height() - 1) / line_height();
  }

 private:
  HWND control_;
  HDC dc_;
  HGDIOBJ old_;
};

// A multi-line box shows its whole text: it fits its room without a scroll bar, or the
// scroll bar is there to reach the rest. Its text is the whole text that was put into it.
void expect_whole_text(HWND box, const std::string& text) {
  EXPECT_EQ(text_of(box), text);
  RECT room{};
  SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  const Font font(box);
  const bool scroll_bar = (GetWindowLongW(box, GWL_STYLE) & WS_VSCROLL) != 0;
  const int lines = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
  // Measured again with the box's own font at the width its text wraps at.
  int measured = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find("\r\n", start), text.size());
    measured += std::max(1, font.lines(text.substr(start, end - start), room.right - room.left));
    start = end + 2;
  }
  EXPECT_EQ(lines, measured) << text;
  const bool fits = lines * font.line_height() <= room.bottom - room.top;
  EXPECT_EQ(scroll_bar, !fits) << lines << " lines in " << room.bottom - room.top << " pixels";
}

class ScreenFit : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    app = make_tray_app(screen_dpi());
    ASSERT_TRUE(app);
  }
  void TearDown() override { app.reset(); }
  App& the_app() { return **app; }
  std::unique_ptr<TestApp> app;
};

TEST_F(ScreenFit, EveryWindowAndEveryControlLieInsideTheScreenLessTheTaskbar) {
  const RECT allowed = screen_less_taskbar();
  const int dpi = screen_dpi();
  SCOPED_TRACE("screen " + describe(allowed) + " at " + std::to_string(dpi) + " DPI");
  for (const Named& named : windows_of(the_app())) {
    SCOPED_TRACE(named.name);
    Window& window = *named.window;
    window.show();
    pump();
    EXPECT_FALSE(window.scrolling());
    const RECT frame = screen_rect(window.hwnd());
    EXPECT_TRUE(inside(frame, allowed)) << describe(frame);
    const RECT client = client_on_screen(window.hwnd());
    EXPECT_LE(client.bottom - client.top, MulDiv(kMostClientHeight, dpi, 96));
    for (HWND child : children_of(window.hwnd())) {
      if (!IsWindowVisible(child)) continue;
      const RECT rect = screen_rect(child);
      SCOPED_TRACE(text_of(child));
      EXPECT_TRUE(inside(rect, client)) << describe(rect) << " in " << describe(client);
      EXPECT_TRUE(inside(rect, allowed)) << describe(rect);
    }
    window.hide();
  }
}

TEST_F(ScreenFit, StatusLinesAndThePopUpShowTheirWholeText) {
  App& program = the_app();
  HWND main_status = program.main_window->control(MainControl::status_line);
  HWND box_status = program.box_settings_window->control(BoxControl::status_line);
  // One of the longest messages, as a failed check shows it.
  const std::string longest_known = "At 10:42: " + std::string(kSignInLocked);
  const std::string cases[] = {
      "Checked at 10:42. Mia's phone: -75, fair. Laptop: -60, good.",
      longest_known,
      // Far longer than three lines: the rest is reached with the scroll bar.
      longest_known + " " + longest_known + " " + longest_known + " " + longest_known,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    set_main_status(program, text);
    expect_whole_text(main_status, text);
    set_box_status(program, text);
    expect_whole_text(box_status, text);
  }
  // The status lines hold a usual message in full, with no scroll bar.
  set_main_status(program, longest_known);
  EXPECT_FALSE(GetWindowLongW(main_status, GWL_STYLE) & WS_VSCROLL);

  // The pop-up: one warning a line, newest first, all of them readable.
  Settings settings = program.watch.settings;
  settings.popup = true;
  settings.sound = false;
  settings.notification = false;
  program.watch.settings = settings;
  deliver_alerts(program, {{"Your T-Mobile box lost its 5G signal.", false},
                           {"Mia's phone's Wi-Fi signal is weak (-78).", false}});
  deliver_alerts(program, {{"Laptop dropped off the Wi-Fi.", false}});
  HWND message = program.alert_window->control(AlertControl::message_box);
  const std::string shown =
      "Laptop dropped off the Wi-Fi.\r\nYour T-Mobile box lost its 5G signal.\r\nMia's phone's "
      "Wi-Fi signal is weak (-78).";
  expect_whole_text(message, shown);
  EXPECT_FALSE(GetWindowLongW(message, GWL_STYLE) & WS_VSCROLL);
  std::string many = shown;
  for (int i = 0; i < 12; ++i) {
    deliver_alerts(program, {{"Mia's phone's Wi-Fi signal is good again (-60).", true}});
    many = "Mia's phone's Wi-Fi signal is good again (-60).\r\n" + many;
  }
  expect_whole_text(message, many);
  program.alert_window->hide();
}

// A refused weak-signal figure says why beside its boxes, in full.
TEST_F(ScreenFit, AWeakSignalRefusalFitsBesideItsBoxes) {
  HWND label = the_app().main_window->control(MainControl::weak_message);
  RECT room{};
  GetClientRect(label, &room);
  const Font font(label);
  for (const std::string& text :
       {parse_weak_signal_bars("9").message(), parse_weak_signal_minutes("0").message()}) {
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    EXPECT_LE(font.lines(text, room.right) * font.line_height(), room.bottom);
  }
}

// The box settings' restart group says in full why the restart after an internet outage is
// off, beside it, and every refusal at once beside the choices.
TEST_F(ScreenFit, TheRestartGroupsReasonAndRefusalsFitBesideTheChoices) {
  App& program = the_app();
  Window& dialog = *program.box_settings_window;
  using C = BoxControl;
  program.watch.settings.internet_check = false;
  fill_auto_restart_group(program);
  const std::string reason = dialog.text(C::restart_offline_message);
  program.watch.settings.internet_check = true;
  fill_auto_restart_group(program);
  for (const C choice : {C::restart_daily, C::restart_lost, C::restart_offline})
    click(dialog.control(choice));
  type_text(dialog.control(C::restart_time), "25:00");
  type_text(dialog.control(C::restart_minutes), "4");
  type_text(dialog.control(C::restart_offline_minutes), "1441");
  const std::string refusals = dialog.text(C::restart_message);
  for (const auto& [label, text] :
       {std::pair{C::restart_offline_message, reason}, {C::restart_message, refusals}}) {
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    RECT room{};
    GetClientRect(dialog.control(label), &room);
    const Font font(dialog.control(label));
    EXPECT_LE(font.lines(text, room.right) * font.line_height(), room.bottom);
  }
}

TEST_F(ScreenFit, TheDeviceListShowsWholeRows) {
  HWND list = the_app().main_window->control(MainControl::device_list);
  set_list_rows(list,
                {"T-Mobile 5G signal: 4 bars, RSRP -95, SINR 12, RSRQ -11, band n41 and n71, "
                 "tower 1234567",
                 "T-Mobile 4G signal: 3 bars, RSRP -101, SINR 7, RSRQ -13, band B2 and B66, "
                 "tower 310260",
                 "Mia's phone, -75, fair, watching, weakest -78, strongest -60, 192.168.12.101",
                 "Printer, wired, 192.168.12.30"});
  RECT client{};
  GetClientRect(list, &client);
  const int reach = std::max<int>(
      client.right, static_cast<int>(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0)));
  const Font font(list);
  int widest = 0;
  for (const std::string& row : rows_of(list)) {
    SCOPED_TRACE(row);
    widest = std::max(widest, font.width(row));
    EXPECT_LE(font.width(row), reach);
  }
  // The signal rows are wider than the list: it scrolls sideways to them.
  EXPECT_GT(widest, client.right);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL);
}

// Each window's access keys, in its tab order: every letter once, and "i" and "b" of the main
// window kept for the internet and weak-signal warnings.
TEST_F(ScreenFit, AccessKeysAreUniqueInEachWindow) {
  const std::map<std::string, std::string> expected = {
      {"main", "dwnteoiblvgpfrkucasyhx"},
      {"password", "psvc"},
      {"box settings", "i256nmwhdkezaylouvrbc"},
      {"warning", "m"},
      {"history", "h27se"},
  };
  for (const Named& named : windows_of(the_app())) {
    SCOPED_TRACE(named.name);
    std::string keys;
    for (HWND child : children_of(named.window->hwnd())) {
      const std::string text = text_of(child);
      const std::size_t at = text.find('&');
      if (at != std::string::npos && at + 1 < text.size())
        keys += static_cast<char>(std::towlower(static_cast<unsigned char>(text[at + 1])));
    }
    EXPECT_EQ(keys, expected.at(named.name));
    std::string sorted = keys;
    std::ranges::sort(sorted);
    EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end()) << keys;
  }
}

TEST_F(ScreenFit, EveryWindowCarriesTheProgramsIconAtItsDpi) {
  const int dpi = screen_dpi();
  for (const Named& named : windows_of(the_app())) {
    SCOPED_TRACE(named.name);
    for (const auto& [which, metric] :
         {std::pair{ICON_SMALL, SM_CXSMICON}, {ICON_BIG, SM_CXICON}}) {
      const auto icon = reinterpret_cast<HICON>(
          SendMessageW(named.window->hwnd(), WM_GETICON, static_cast<WPARAM>(which), 0));
      ASSERT_NE(icon, nullptr);
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP bitmap{};
      GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      EXPECT_EQ(bitmap.bmWidth, GetSystemMetricsForDpi(metric, static_cast<UINT>(dpi)));
    }
  }
}

TEST_F(ScreenFit, AWindowShownAgainIsNeverPartlyOffItsMonitor) {
  // Where it was left: past every edge, or on a monitor that is gone.
  const POINT places[] = {{-400, -300}, {-5000, 200}, {5000, 5000}, {200, 20000}};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  for (const Named& named : windows_of(the_app())) {
    SCOPED_TRACE(named.name);
    Window& window = *named.window;
    for (const POINT& place : places) {
      SetWindowPos(window.hwnd(), nullptr, place.x, place.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      window.show();
      const RECT frame = screen_rect(window.hwnd());
      ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor));
      EXPECT_TRUE(inside(frame, monitor.rcWork)) << describe(frame);
      window.hide();
    }
    // An open window when the screen changes (here: the work area it is told of).
    window.show();
    SetWindowPos(window.hwnd(), nullptr, -300, 20000, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(window.hwnd(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    const RECT frame = screen_rect(window.hwnd());
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_TRUE(inside(frame, monitor.rcWork)) << describe(frame);
    window.hide();
  }
}

// A window larger than its screen (a small screen at 200 %, here the tables at three times
// this screen's DPI): its title bar on the screen, a sizing border, and its content scrolls
// so that the keyboard reaches every control in view.
TEST_F(ScreenFit, AWindowTooLargeForItsScreenScrollsAndCanBeResized) {
  Window& window = *the_app().main_window;
  window.relayout(3 * screen_dpi());
  window.show();
  SetForegroundWindow(window.hwnd());
  ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == window.hwnd(); }));
  EXPECT_TRUE(window.scrolling());
  const RECT frame = screen_rect(window.hwnd());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor));
  EXPECT_TRUE(inside(frame, monitor.rcWork)) << describe(frame);
  const LONG style = GetWindowLongW(window.hwnd(), GWL_STYLE);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_VSCROLL);

  // Tab through every control: each one the focus reaches is scrolled into view.
  for (const HWND& child : children_of(window.hwnd())) EnableWindow(child, TRUE);
  window.focus(MainControl::device_list);
  const RECT client = client_on_screen(window.hwnd());
  HWND first = focused();
  std::size_t reached = 0;
  do {
    press_key(VK_TAB);
    ++reached;
    SCOPED_TRACE(text_of(focused()));
    const RECT rect = screen_rect(focused());
    EXPECT_TRUE((rect.top >= client.top && rect.bottom <= client.bottom) ||
                rect.bottom - rect.top > client.bottom - client.top)
        << describe(rect) << " in " << describe(client);
  } while (focused() != first && reached < 64);
  EXPECT_GT(reached, 20u);

  // The wheel scrolls it back to the top.
  for (int i = 0; i < 40; ++i)
    SendMessageW(window.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  RECT list = screen_rect(window.control(MainControl::devices_label));
  EXPECT_EQ(list.top - client.top, MulDiv(10, 3 * screen_dpi(), 96));
  window.hide();

  // Back at the screen's own DPI it fits again: no scrolling, no sizing border.
  window.relayout(screen_dpi());
  EXPECT_FALSE(window.scrolling());
  EXPECT_FALSE(GetWindowLongW(window.hwnd(), GWL_STYLE) & WS_THICKFRAME);
}

}  // namespace
}  // namespace kestrin::test
