// The four windows as built: every control with its text, kind, place and size at 96 and at
// 144 DPI, the tab order, nothing overlapping or cut off, and a picture of each window.

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cwctype>

#include "platform/wide_win.h"
#include "ui/alert_window.h"
#include "ui/box_settings_window.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/png_file.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

// Holds the expected layout of four windows in tables and checks the running program's real
// controls against them. The tables give positions and sizes in 96 DPI pixels, and the tests scale
// them with MulDiv before comparing. Rows pair with child windows purely by index, so a table must
// list its controls in the order Windows enumerates the children. A test builds an app, takes a
// window by its index through window_of, collects its children and walks rows and children
// together. The same rows also serve for the overlap and text-fit checks and for the expected tab
// order.
enum Kind { label, button, check, text, multi, list, progress };
// Powers of two, so that a row can combine them with | in its int field and expect_kind can test
// one bit at a time.
enum Flags { none = 0, read_only = 1, masked = 2, hidden = 4 };

// One control as it should be. The rectangle is relative to the parent's client area.
struct Expected {
  Kind kind;
  // Compared exactly, with & marking the access key. For a list, and for a multi whose text is
  // empty here, the comparison is skipped; an empty label or text row must really be empty.
  const char* text;
  int x, y, w, h;
  int flags = none;
};

// A new control must get its row at the same position it has among the window's children, or the
// rows after it are compared with the wrong controls. A label comes just before the control it
// names, because its access key moves the focus to the next control that can take it.
const std::vector<Expected> kMain = {
    {label, "&Devices on your Wi-Fi:", 12, 10, 400, 20},
    {list, "", 12, 32, 400, 226},
    {check, "&Watch this device", 12, 266, 400, 24},
    {label, "&Name for this device:", 12, 298, 400, 20},
    {text, "", 12, 320, 400, 26},
    {label, "Warn me when the signal is weaker &than (such as -70):", 12, 356, 400, 20},
    {text, "-70", 12, 378, 120, 26},
    {label, "Check &every this many seconds:", 12, 414, 400, 20},
    {text, "60", 12, 436, 120, 26},
    {check, "Warn me when a watched device drops &off the Wi-Fi", 424, 10, 420, 24},
    {check, "Warn me when the &internet is out", 424, 38, 420, 24},
    {check, "Warn me when the signal stays &below", 424, 64, 420, 24},
    {text, "2", 442, 92, 40, 26},
    {label, "bars for", 488, 96, 64, 20},
    {text, "10", 556, 92, 52, 26},
    {label, "minutes", 614, 96, 64, 20},
    {label, "", 684, 92, 160, 54},
    {check, "P&lay a sound", 424, 150, 420, 24},
    {label, "Sound when a de&vice gets bad (empty for the Windows sound):", 424, 178, 420, 20},
    {text, "", 424, 200, 218, 26},
    {button, "Pick a sound...", 648, 198, 110, 30},
    {button, "Play it", 764, 198, 80, 30},
    {label, "Sound when it's &good again (empty for the Windows sound):", 424, 236, 420, 20},
    {text, "", 424, 258, 218, 26},
    {button, "Pick a sound...", 648, 256, 110, 30},
    {button, "Play it", 764, 256, 80, 30},
    {check, "Show a &pop-up window", 424, 296, 420, 24},
    {check, "Show a Windows noti&fication", 424, 322, 420, 24},
    {check, "Sta&rt when Windows starts", 424, 348, 420, 24},
    {check, "&Keep a signal history", 424, 374, 420, 24},
    {label, "Stat&us:", 12, 474, 832, 20},
    {multi, "T-Mobile Kestrin needs your router password. Press Router password to type it in.", 12,
     496, 832, 54, read_only},
    {button, "&Check now", 12, 562, 110, 30},
    {button, "Router p&assword...", 130, 562, 150, 30},
    {button, "Box &settings...", 288, 562, 130, 30},
    {button, "Signal histor&y...", 426, 562, 140, 30},
    {button, "&Hide", 644, 562, 96, 30},
    {button, "E&xit", 748, 562, 96, 30},
};

// The long label has to wrap within its 416 by 40 pixels; NothingOverlapsAndEveryTextFits measures
// that.
const std::vector<Expected> kPassword = {
    {label, "Your T-Mobile box's admin &password:", 12, 10, 416, 20},
    {text, "", 12, 32, 416, 26, masked},
    {check, "&Show the password", 12, 64, 416, 24},
    {label,
     "It is kept locked in Windows Credential Manager, for your Windows account only, and only "
     "ever goes to "
     "your T-Mobile box.",
     12, 92, 416, 40},
    {button, "Sa&ve", 12, 140, 100, 30},
    {button, "&Cancel", 120, 140, 100, 30},
};

// Controls may touch but not overlap: the empty label at y 360 is 56 high and ends at 416, just
// where the one above it in this table starts.
const std::vector<Expected> kBoxSettings = {
    {label, "Box &information:", 12, 10, 380, 20},
    {multi, "", 12, 32, 380, 204, read_only},
    {check, "&2.4 GHz Wi-Fi radio on", 12, 244, 380, 24},
    {check, "&5 GHz Wi-Fi radio on", 12, 270, 380, 24},
    {check, "&6 GHz Wi-Fi radio on", 12, 296, 380, 24},
    {label, "Wi-Fi &networks:", 404, 10, 380, 20},
    {list, "", 404, 32, 380, 72},
    {label, "Network na&me:", 404, 112, 380, 20},
    {text, "", 404, 134, 380, 26},
    {label, "Network pass&word:", 404, 168, 380, 20},
    {text, "", 404, 190, 380, 26, masked},
    {check, "S&how the password", 404, 222, 380, 24},
    {check, "Hi&dden (not shown in lists of Wi-Fi networks)", 404, 248, 380, 24},
    {check, "Networ&k on 2.4 GHz", 404, 274, 186, 24},
    {check, "N&etwork on 5 GHz", 598, 274, 186, 24},
    {check, "Network on 6 GH&z", 404, 300, 186, 24},
    {check, "Network on &all bands", 598, 300, 186, 24},
    {label, "Restart the box by itself", 12, 336, 772, 20},
    {check, "Ever&y day at", 12, 360, 130, 24},
    {text, "", 146, 359, 80, 26},
    {check, "When the 5G and 4G signal have been &lost for", 12, 390, 330, 24},
    {text, "", 346, 389, 60, 26},
    {label, "minutes", 412, 393, 60, 20},
    {check, "When the internet has been &out for", 12, 420, 330, 24},
    {text, "", 346, 419, 60, 26},
    {label, "minutes", 412, 423, 60, 20},
    {label, "", 480, 416, 304, 36},  // why the choice above is off
    {label, "", 480, 360, 304, 56},
    {label, "Stat&us:", 12, 452, 772, 20},
    {multi, "", 12, 474, 772, 54, read_only},
    {progress, "", 12, 534, 772, 14, hidden},  // shown while the dialog waits for the box
    {button, "Sa&ve Wi-Fi changes", 12, 556, 150, 30},
    {button, "&Refresh", 170, 556, 100, 30},
    {button, "Restart the &box...", 278, 556, 150, 30},
    {button, "&Close", 688, 556, 96, 30},
};

const std::vector<Expected> kAlert = {
    {label, "&Message:", 12, 10, 456, 20},
    {multi, "", 12, 32, 456, 150, read_only},
    {button, "OK", 12, 192, 100, 30},
};

// A window as a whole, with a pointer to the table of its controls.
struct WindowCase {
  const char* name;
  const char* title;
  // The client area at 96 DPI, without title bar and frame. For the main window, the right column
  // ends at 424 + 420 = 844, and a margin of 12 gives 856.
  int width, height;
  bool minimize_box;
  const std::vector<Expected>* controls;
};

// The order must match the switch in window_of, and the tests loop over a literal 4. A further
// window needs an entry here, a case there and a higher bound in those loops.
const WindowCase kWindows[] = {
    {"main", "T-Mobile Kestrin 1.1", 856, 604, true, &kMain},
    {"password", "T-Mobile Kestrin router password", 440, 190, false, &kPassword},
    {"box-settings", "T-Mobile Kestrin box settings", 796, 598, true, &kBoxSettings},
    {"warning", "T-Mobile Kestrin warning", 480, 234, false, &kAlert},
};

// Takes an index into kWindows; whatever is not 0, 1 or 2 gives the alert window.
Window& window_of(App& app, int index) {
  switch (index) {
    case 0:
      return *app.main_window;
    case 1:
      return *app.password_window;
    case 2:
      return *app.box_settings_window;
    default:
      return *app.alert_window;
  }
}

// Lower-cased because the system reports class names in the case they were registered with, such
// as "Button" or "ListBox".
std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  std::wstring lower(name);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower;
}

// GetWindowRect answers in screen coordinates. A RECT is laid out as two POINTs, so mapping 2
// points from the screen (nullptr) to the parent converts both corners at once.
RECT client_rect_of(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Direct children only, from the top of the Z order down. The tables rely on this order.
std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// Counts lines after wrapping, including those scrolled out of view; an empty box still counts as
// one line.
int text_lines(HWND box) { return static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0)); }

// A fresh DC has the system font selected, so the control's own font must go in before measuring.
// The old font goes back before the DC is released.
int line_height(HWND control) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return tm.tmHeight;
}

// The height of the rectangle the edit control formats its text in, which leaves out the border
// and is therefore less than the control's height.
int inner_height(HWND box) {
  RECT room{};
  SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  return room.bottom - room.top;
}

// Checks the window class and the styles that make up a row's kind. Labels and the progress bar
// return early because they must not be tab stops; the other kinds break out to the shared
// WS_TABSTOP check at the end.
void expect_kind(HWND control, const Expected& row) {
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  const std::wstring cls = class_of(control);
  switch (row.kind) {
    case label:
      EXPECT_EQ(cls, L"static");
      EXPECT_FALSE(style & WS_TABSTOP);
      // With SS_NOPREFIX the & in a label would be drawn as a character instead of underlining the
      // access key.
      EXPECT_FALSE(style & SS_NOPREFIX);
      return;
    case button:
      EXPECT_EQ(cls, L"button");
      // The button type is a number in the low bits, not a set of flags, so it must be masked out
      // and compared whole.
      EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
      break;
    case check:
      EXPECT_EQ(cls, L"button");
      EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX);
      break;
    case text:
    case multi:
      EXPECT_EQ(cls, L"edit");
      EXPECT_EQ((style & ES_MULTILINE) != 0, row.kind == multi);
      EXPECT_EQ((style & ES_READONLY) != 0, (row.flags & read_only) != 0);
      // The message returns 0 when the box shows its text plainly, so this also catches a box that
      // is masked without a flag in its row.
      EXPECT_EQ(SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0), (row.flags & masked) ? L'*' : 0);
      if (row.kind == multi) {
        // The scroll bar shows only for a text longer than the box's room.
        EXPECT_EQ((style & WS_VSCROLL) != 0,
                  text_lines(control) * line_height(control) > inner_height(control));
      }
      break;
    case progress:
      EXPECT_EQ(cls, L"msctls_progress32");
      EXPECT_TRUE(style & PBS_MARQUEE);
      EXPECT_FALSE(style & WS_TABSTOP);
      return;
    case list:
      EXPECT_EQ(cls, L"listbox");
      EXPECT_FALSE(style & LBS_SORT);
      EXPECT_FALSE(style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
      EXPECT_TRUE(style & LBS_NOTIFY);
      EXPECT_TRUE(style & LBS_NOINTEGRALHEIGHT);  // keeps exactly its height
      break;
  }
  EXPECT_TRUE(style & WS_TABSTOP);
}

class WindowsAtDpi : public ::testing::TestWithParam<int> {
 protected:
  // Runs before the test body makes its app, so a password stored earlier can't change the texts.
  // The main window's table expects the status that asks for the password.
  void SetUp() override { forget_router_password(); }
};

TEST_P(WindowsAtDpi, EveryControlHasItsTextKindPlaceAndSize) {
  const int dpi = GetParam();
  auto app = make_tray_app(dpi);
  ASSERT_TRUE(app);
  for (int w = 0; w < 4; ++w) {
    const WindowCase& expected = kWindows[w];
    SCOPED_TRACE(expected.name);
    HWND window = window_of(**app, w).hwnd();
    EXPECT_EQ(text_of(window), expected.title);
    // An owned window would stay above its owner and be hidden when the owner is minimized.
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, expected.minimize_box);
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_FALSE(is_visible(window));
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so right and bottom are its size. At 144 DPI the main
    // window's 856 by 604 becomes 1284 by 906.
    EXPECT_EQ(client.right, MulDiv(expected.width, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(expected.height, dpi, 96));

    const std::vector<HWND> children = children_of(window);
    // Stops here on a mismatch, since the loop below indexes the table by child.
    ASSERT_EQ(children.size(), expected.controls->size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      const Expected& row = (*expected.controls)[i];
      SCOPED_TRACE(row.text);
      // Reads the control's own style bit: the parent is hidden here, and IsWindowVisible would
      // say no for its children whatever their style.
      EXPECT_EQ((GetWindowLongW(children[i], GWL_STYLE) & WS_VISIBLE) != 0,
                (row.flags & hidden) == 0);
      if (row.kind != list && (row.kind != multi || row.text[0] != 0)) {
        EXPECT_EQ(text_of(children[i]), row.text);
      }
      expect_kind(children[i], row);
      const RECT rect = client_rect_of(children[i]);
      // Position and size are scaled separately, and MulDiv rounds to the nearest: at 144 DPI a y
      // of 359 becomes 538.5 and so 539, while a height of 26 becomes 39.
      EXPECT_EQ(rect.left, MulDiv(row.x, dpi, 96));
      EXPECT_EQ(rect.top, MulDiv(row.y, dpi, 96));
      EXPECT_EQ(rect.right - rect.left, MulDiv(row.w, dpi, 96));
      EXPECT_EQ(rect.bottom - rect.top, MulDiv(row.h, dpi, 96));
    }
  }
}

TEST_P(WindowsAtDpi, NothingOverlapsAndEveryTextFits) {
  const int dpi = GetParam();
  auto app = make_tray_app(dpi);
  ASSERT_TRUE(app);
  for (int w = 0; w < 4; ++w) {
    SCOPED_TRACE(kWindows[w].name);
    HWND window = window_of(**app, w).hwnd();
    RECT client{};
    GetClientRect(window, &client);
    const std::vector<HWND> children = children_of(window);
    for (std::size_t i = 0; i < children.size(); ++i) {
      const Expected& row = (*kWindows[w].controls)[i];
      SCOPED_TRACE(row.text);
      const RECT a = client_rect_of(children[i]);
      EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= client.right &&
                  a.bottom <= client.bottom);
      // Starts after i, so a pair is compared once. The hidden progress bar takes part too, as it
      // must have free room when it appears.
      for (std::size_t j = i + 1; j < children.size(); ++j) {
        const RECT b = client_rect_of(children[j]);
        RECT both{};
        // IntersectRect reports only a common area, so rectangles that share just an edge pass.
        EXPECT_FALSE(IntersectRect(&both, &a, &b))
            << "overlaps " << (*kWindows[w].controls)[j].text;
      }
      if (row.kind == list || row.kind == multi || row.kind == text) continue;
      // The text as drawn with the control's own font, wrapped at the control's width
      // (less a check box's square and gap), must fit its height.
      HDC dc = GetDC(children[i]);
      HGDIOBJ old =
          SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(children[i], WM_GETFONT, 0, 0)));
      // At 144 DPI the allowance is 30 pixels for a check box and 12 for a button.
      const int inset = row.kind == check    ? MulDiv(20, dpi, 96)
                        : row.kind == button ? MulDiv(8, dpi, 96)
                                             : 0;
      RECT need{0, 0, (a.right - a.left) - inset, 0};
      const UINT wrap = row.kind == button ? DT_SINGLELINE : DT_WORDBREAK;
      // DT_CALCRECT draws nothing and only resizes the rectangle. Wrapped text grows downwards,
      // and sideways only for a word wider than the line; single-line text grows to the right.
      // That is why both width and height are checked below. The & prefixes take no width, as in
      // the control itself.
      DrawTextW(dc, to_wide(row.text).c_str(), -1, &need, DT_CALCRECT | wrap);
      SelectObject(dc, old);
      ReleaseDC(children[i], dc);
      EXPECT_LE(need.right, (a.right - a.left) - inset) << "too wide";
      EXPECT_LE(need.bottom, a.bottom - a.top) << "too high";
    }
  }
}

TEST_P(WindowsAtDpi, SavesAPictureOfEachWindow) {
  const int dpi = GetParam();
  auto app = make_tray_app(dpi);
  ASSERT_TRUE(app);
  for (int w = 0; w < 4; ++w) {
    Window& window = window_of(**app, w);
    window.show();
    // Paints at once instead of waiting for the queue; pump then handles what is left, before the
    // picture is taken.
    UpdateWindow(window.hwnd());
    pump();
    // Gives names such as main-96.png and main-144.png, so the two DPI runs don't overwrite each
    // other.
    const std::string file = std::string(KESTRIN_SCREENSHOT_DIR) + "/" + kWindows[w].name + "-" +
                             std::to_string(dpi) + ".png";
    EXPECT_TRUE(save_client_area_png(window.hwnd(), file)) << file;
    window.hide();
  }
}

// Runs the three parameterized tests at 100 % and at 150 % scaling.
INSTANTIATE_TEST_SUITE_P(Dpi, WindowsAtDpi, ::testing::Values(96, 144));

TEST(Windows, TabOrderIsTheOrderOfTheTablesWithoutLabels) {
  auto app = make_tray_app();
  ASSERT_TRUE(app);
  for (int w = 0; w < 4; ++w) {
    SCOPED_TRACE(kWindows[w].name);
    HWND window = window_of(**app, w).hwnd();
    std::vector<HWND> expected;
    const std::vector<HWND> children = children_of(window);
    // Disabled controls are left out of the tab order; start-up disables two.
    for (HWND child : children) EnableWindow(child, TRUE);
    for (std::size_t i = 0; i < children.size(); ++i) {
      const Kind kind = (*kWindows[w].controls)[i].kind;
      if (kind != label && kind != progress) expected.push_back(children[i]);
    }
    ASSERT_FALSE(expected.empty());
    // GetNextDlgTabItem wraps round after the last control, so the walk ends when it comes back to
    // the first.
    std::vector<HWND> walked{expected.front()};
    for (HWND next = GetNextDlgTabItem(window, walked.back(), FALSE); next != expected.front();
         next = GetNextDlgTabItem(window, walked.back(), FALSE)) {
      walked.push_back(next);
      // Ends a walk that circles without meeting the first control again; the list is then too
      // long and the comparison below fails.
      if (walked.size() > expected.size()) break;
    }
    EXPECT_EQ(walked, expected);
  }
}

}  // namespace
}  // namespace kestrin::test
