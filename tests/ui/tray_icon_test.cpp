// The notification-area icon drawn from the last check: its pixels at each taskbar size, its
// tip, redrawing it after checks against the simulated box and after "TaskbarCreated",
// adding it again while the shell refuses, no GDI object left behind, and pictures of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "alerts/tray_drawing.h"
#include "alerts/tray_icon.h"
#include "alerts/tray_pixels.h"
#include "box_simulator.h"
#include "persist/password_store.h"
#include "platform/wide_win.h"
#include "ui/check_scheduling.h"
#include "ui/png_file.h"
#include "ui/tray.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

// ---- Reading an icon back from its pixels ----

// The dark taskbar's colours, as Wine has no light one: white bars, faint white outlines.
enum class Ink { clear, bar, faint, magenta, red, amber, other };

struct IconPixels {
  int size = 0;
  std::vector<std::uint32_t> bgra;  // premultiplied, top row first

  Ink at(int x, int y) const {
    const std::uint32_t p = bgra[static_cast<std::size_t>(y) * size + x];
    const int a = static_cast<int>(p >> 24);
    if (a < 64) return Ink::clear;
    const int r = static_cast<int>((p >> 16) & 0xFF) * 255 / a;
    const int g = static_cast<int>((p >> 8) & 0xFF) * 255 / a;
    const int b = static_cast<int>(p & 0xFF) * 255 / a;
    if (r > 240 && g > 240 && b > 240) return a > 230 ? Ink::bar : Ink::faint;
    if (a < 128) return Ink::clear;
    if (r > 180 && g < 80 && b > 70) return Ink::magenta;
    if (r > 180 && g < 80 && b < 70) return Ink::red;
    if (r > 200 && g > 140 && b < 60) return Ink::amber;
    return Ink::other;
  }
  // The bars as the bottom row shows them, left to right: the ink of each run of pixels.
  std::vector<Ink> bars() const {
    std::vector<Ink> runs;
    Ink previous = Ink::clear;
    for (int x = 0; x < size; ++x) {
      const Ink ink = at(x, size - 1);
      if (ink != Ink::clear && ink != previous) runs.push_back(ink);
      previous = ink;
    }
    return runs;
  }
  int filled_bars() const { return static_cast<int>(std::ranges::count(bars(), Ink::bar)); }
  // How many pixels of the ink lie in the quarter: 0 top left, 1 top right.
  int count(Ink ink, int quarter) const {
    int n = 0;
    for (int y = 0; y < size / 2; ++y) {
      for (int x = quarter ? size / 2 : 0; x < (quarter ? size : size / 2); ++x)
        n += at(x, y) == ink;
    }
    return n;
  }
  int count_all(Ink ink) const {
    int n = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) n += at(x, y) == ink;
    }
    return n;
  }
  // Magenta above the bars in the top left: the 5G or 4G mark.
  std::vector<std::pair<int, int>> mark() const {
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y < size / 3; ++y) {
      for (int x = 0; x < size / 2; ++x) {
        if (at(x, y) == Ink::magenta) points.emplace_back(x, y);
      }
    }
    return points;
  }
};

IconPixels pixels_of(HICON icon) {
  IconPixels out;
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return out;  // GetIconInfo hands out copies
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
  out.size = bitmap.bmWidth;
  EXPECT_EQ(bitmap.bmHeight, bitmap.bmWidth);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = out.size;
  format.bmiHeader.biHeight = -out.size;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  out.bgra.resize(static_cast<std::size_t>(out.size) * out.size);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(out.size), out.bgra.data(), &format,
            DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return out;
}

IconPixels drawn(const TrayPicture& picture, int size) {
  UniqueIcon icon = draw_tray_icon(picture, size, dark_taskbar_theme());
  EXPECT_TRUE(icon);
  return pixels_of(icon.get());
}

constexpr int kSizes[] = {16, 24, 32};

TEST(TrayDrawing, TheTaskbarsSmallIconSizeForEachDpi) {
  EXPECT_EQ(tray_icon_size(96), 16);
  EXPECT_EQ(tray_icon_size(144), 24);
  EXPECT_EQ(tray_icon_size(192), 32);
}

TEST(TrayDrawing, BarsAreCountedFromThePixels) {
  for (int size : kSizes) {
    for (int bars = 0; bars <= 5; ++bars) {
      SCOPED_TRACE(testing::Message() << size << " px, " << bars << " bars");
      const IconPixels icon =
          drawn({TrayLook::signal, bars, bars ? SignalMark::five_g : SignalMark::none}, size);
      ASSERT_EQ(icon.size, size);
      const std::vector<Ink> runs = icon.bars();
      ASSERT_EQ(runs.size(), 5u);
      EXPECT_EQ(icon.filled_bars(), bars);
      // Filled from the left, the rest faint outlines.
      for (int i = 0; i < 5; ++i) EXPECT_EQ(runs[i], i < bars ? Ink::bar : Ink::faint) << i;
      // Rising: each bar taller than the one before it (an outline's top is its sides').
      std::vector<int> tops;
      for (int x = 0; x < size; ++x) {
        const Ink ink = icon.at(x, size - 1);
        if (ink == Ink::clear) continue;
        int top = size - 1;
        while (top > 0 && icon.at(x, top - 1) == ink) --top;
        if (x == 0 || icon.at(x - 1, size - 1) == Ink::clear) {
          tops.push_back(top);
        } else {
          tops.back() = std::min(tops.back(), top);
        }
      }
      ASSERT_EQ(tops.size(), 5u);
      for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_LT(tops[i], tops[i - 1]) << i;
      EXPECT_EQ(icon.count_all(Ink::red), 0);
      EXPECT_EQ(icon.count_all(Ink::amber), 0);
    }
  }
}

TEST(TrayDrawing, TheMarkShowsWhereThereIsRoom) {
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    const IconPixels five = drawn({TrayLook::signal, 3, SignalMark::five_g}, size);
    const IconPixels four = drawn({TrayLook::signal, 3, SignalMark::four_g}, size);
    const IconPixels none = drawn({TrayLook::signal, 3, SignalMark::none}, size);
    EXPECT_TRUE(none.mark().empty());
    EXPECT_EQ(five.filled_bars(), 3);
    EXPECT_EQ(four.filled_bars(), 3);
    if (size < 24) {
      EXPECT_TRUE(five.mark().empty());
      EXPECT_EQ(five.bgra, none.bgra);
    } else {
      // At least the strokes of two 5 by 7 characters, and the two marks differ.
      EXPECT_GE(five.mark().size(), 20u);
      EXPECT_GE(four.mark().size(), 20u);
      EXPECT_NE(five.mark(), four.mark());
    }
  }
}

TEST(TrayDrawing, NoContactIsEmptyBarsWithACross) {
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    const IconPixels icon = drawn({TrayLook::no_contact}, size);
    EXPECT_EQ(icon.bars(), std::vector<Ink>(5, Ink::faint));
    EXPECT_GE(icon.count(Ink::red, 0), size);  // the cross, in the top left
    EXPECT_EQ(icon.count_all(Ink::red), icon.count(Ink::red, 0));
    // An X: red at the middle and at the four ends of the box the red pixels fill.
    int left = size, top = size, right = 0, bottom = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (icon.at(x, y) != Ink::red) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    EXPECT_GE(right - left, size / 4);
    EXPECT_NEAR(right - left, bottom - top, 1);
    const auto red_near = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (x + dx >= 0 && y + dy >= 0 && icon.at(x + dx, y + dy) == Ink::red) return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(red_near((left + right) / 2, (top + bottom) / 2));
    for (int x : {left, right}) {
      for (int y : {top, bottom}) EXPECT_TRUE(red_near(x, y)) << x << "," << y;
    }
    // No red on the edges' middles: not a box or a plus.
    EXPECT_FALSE(icon.at((left + right) / 2, top) == Ink::red);
    EXPECT_FALSE(icon.at(left, (top + bottom) / 2) == Ink::red);
    EXPECT_EQ(icon.count_all(Ink::amber), 0);
  }
}

TEST(TrayDrawing, AWarningIsAnAmberDotInTheTopRightCorner) {
  for (int size : kSizes) {
    for (int bars : {0, 5}) {
      SCOPED_TRACE(testing::Message() << size << " px, " << bars << " bars");
      const IconPixels icon = drawn({TrayLook::signal, bars, SignalMark::five_g, true}, size);
      EXPECT_GE(icon.count(Ink::amber, 1), size / 2);
      EXPECT_EQ(icon.count_all(Ink::amber), icon.count(Ink::amber, 1));
      EXPECT_EQ(icon.filled_bars(), bars);  // the dot leaves the bars readable
      EXPECT_EQ(
          drawn({TrayLook::signal, bars, SignalMark::five_g, false}, size).count_all(Ink::amber),
          0);
    }
  }
}

TEST(TrayDrawing, TheIconHoldsThePixelsWhoseContrastWasMeasured) {
  const TrayTheme themes[] = {dark_taskbar_theme(), light_taskbar_theme(),
                              high_contrast_theme(0xFFFFFF, 0x1AEBFF, 0x000000)};
  for (const TrayTheme& theme : themes) {
    for (int size : kSizes) {
      for (const TrayPicture& picture :
           {TrayPicture{TrayLook::signal, 3, SignalMark::five_g, true},
            TrayPicture{TrayLook::signal, 3, SignalMark::five_g, true, true},
            TrayPicture{TrayLook::no_contact}, TrayPicture{TrayLook::no_service}}) {
        UniqueIcon icon = draw_tray_icon(picture, size, theme);
        EXPECT_EQ(pixels_of(icon.get()).bgra, draw_tray_pixels(picture, size, theme));
      }
    }
  }
}

TEST(TrayDrawing, AnInternetOutageIsARedBadgeWithAWhiteMarkInTheTopRightCorner) {
  for (int size : kSizes) {
    for (int bars : {0, 5}) {
      SCOPED_TRACE(testing::Message() << size << " px, " << bars << " bars");
      TrayPicture picture{TrayLook::signal, bars, SignalMark::five_g, /*warning=*/true};
      picture.internet_out = true;
      const IconPixels icon = drawn(picture, size);
      EXPECT_GE(icon.count(Ink::red, 1), size);
      EXPECT_EQ(icon.count_all(Ink::red), icon.count(Ink::red, 1));
      EXPECT_EQ(icon.count_all(Ink::amber), 0);  // the bigger trouble shows, not the device dot
      // The "!" inside the disc: white pixels with red on both sides in their row.
      int white = 0;
      for (int y = 0; y < size / 2; ++y) {
        for (int x = size / 2; x < size; ++x) {
          if (icon.at(x, y) != Ink::bar) continue;
          bool red_left = false;
          bool red_right = false;
          for (int i = size / 2; i < x; ++i) red_left |= icon.at(i, y) == Ink::red;
          for (int i = x + 1; i < size; ++i) red_right |= icon.at(i, y) == Ink::red;
          white += red_left && red_right;
        }
      }
      EXPECT_GE(white, 2);
      EXPECT_EQ(icon.filled_bars(), bars);
      // Unlike an unreachable box: no cross in the top left.
      EXPECT_EQ(icon.count(Ink::red, 0), 0);
    }
  }
}

TEST(TrayDrawing, BeforeTheFirstCheckTheProgramsOwnIcon) {
  for (int size : kSizes) {
    const IconPixels icon = drawn({}, size);
    EXPECT_EQ(icon.size, size);
    EXPECT_NE(icon.bars().size(), 5u);  // not the bars
  }
}

// ---- The icon of a running program ----

// Every call to the shell, recorded on its way through; `fail_adds` NIM_ADDs fail first,
// and with `adds_take` each failing add still reaches the shell (a reply that timed out).
struct ShellRecorder {
  struct Call {
    DWORD message;
    HICON icon;
    std::wstring tip;
    BOOL result;
  };
  std::vector<Call> calls;
  int fail_adds = 0;
  bool adds_take = false;
  ShellNotifyCall previous;

  ShellRecorder() {
    previous = replace_shell_notify([this](DWORD message, NOTIFYICONDATAW* data) {
      BOOL result;
      if (message == NIM_ADD && fail_adds > 0) {
        --fail_adds;
        if (adds_take) Shell_NotifyIconW(message, data);
        result = FALSE;
      } else {
        result = Shell_NotifyIconW(message, data);
      }
      calls.push_back({message, data->hIcon, data->szTip, result});
      return result;
    });
  }
  ~ShellRecorder() { replace_shell_notify(std::move(previous)); }
  friend std::ostream& operator<<(std::ostream& out, const ShellRecorder& shell) {
    for (const Call& c : shell.calls) out << c.message << (c.result ? "+ " : "- ");
    return out;
  }
  int count(DWORD message) const {
    return static_cast<int>(
        std::ranges::count_if(calls, [&](const Call& c) { return c.message == message; }));
  }
};

void retry_tick(App& app) { SendMessageW(app.main_window->hwnd(), WM_TIMER, kTrayRetryTimerId, 0); }

class TrayIconOfTheProgram : public ::testing::Test {
 protected:
  void SetUp() override { forget_router_password(); }
  void TearDown() override {
    if (app) pump_until([&] { return !(*app)->watch.checking; }, 15s);
    app.reset();
    forget_router_password();
  }
  TrayIcon& tray() { return *(*app)->tray; }
  std::unique_ptr<TestApp> app;
};

TEST_F(TrayIconOfTheProgram, DrawnAtTheSizeOfTheDpi) {
  for (const auto& [dpi, size] : {std::pair{96, 16}, {144, 24}, {192, 32}}) {
    app = make_tray_app(dpi);
    ASSERT_TRUE(app);
    EXPECT_EQ(pixels_of(tray().icon()).size, size);
    // Without a password: empty bars and the cross at once.
    EXPECT_EQ(tray().view(), tray_view_without_password());
    EXPECT_EQ(pixels_of(tray().icon()).bars(), std::vector<Ink>(5, Ink::faint));
    app.reset();
  }
  // A DPI change of the window (no taskbar to ask under Wine) draws it at the new size.
  app = make_tray_app(96);
  ASSERT_TRUE(app);
  RECT rect{};
  GetWindowRect((*app)->main_window->hwnd(), &rect);
  SendMessageW((*app)->main_window->hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(pixels_of(tray().icon()).size, 24);
  EXPECT_EQ(tray().size(), 24);
}

TEST_F(TrayIconOfTheProgram, AddedAfterTwoRefusedAddsOnTheRetryTimer) {
  ShellRecorder shell;
  shell.fail_adds = 2;
  app = make_tray_app();
  ASSERT_TRUE(app);
  EXPECT_FALSE(tray().added());
  EXPECT_TRUE(tray().retrying());
  EXPECT_EQ(shell.count(NIM_ADD), 1) << shell;
  EXPECT_EQ(wine_tray_icons(), 0);

  retry_tick(**app);  // the second refusal
  EXPECT_FALSE(tray().added());
  EXPECT_TRUE(tray().retrying());

  shell.calls.clear();
  retry_tick(**app);
  EXPECT_TRUE(tray().added());
  EXPECT_FALSE(tray().retrying());
  EXPECT_TRUE(pump_until([] { return wine_tray_icons() == 1; }));
  // Added with the present picture and tip, then switched to version 4.
  ASSERT_GE(shell.calls.size(), 2u);
  const auto add =
      std::ranges::find_if(shell.calls, [](const auto& c) { return c.message == NIM_ADD; });
  ASSERT_NE(add, shell.calls.end());
  EXPECT_TRUE(add->result);
  EXPECT_EQ(add->icon, tray().icon());
  EXPECT_EQ(add->tip, to_wide(tray().view().tip));
  EXPECT_EQ(shell.calls.back().message, static_cast<DWORD>(NIM_SETVERSION));
  // The timer is gone: a late tick adds nothing more.
  EXPECT_FALSE(KillTimer((*app)->main_window->hwnd(), kTrayRetryTimerId));
  shell.calls.clear();
  retry_tick(**app);
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(TrayIconOfTheProgram, AnAddThatTookAfterAllGetsItsVersionWhenAModifyFindsIt) {
  ShellRecorder shell;
  shell.fail_adds = 1;
  shell.adds_take = true;  // the shell added it but the answer said no
  app = make_tray_app();
  ASSERT_TRUE(app);
  EXPECT_FALSE(tray().added());
  shell.calls.clear();
  retry_tick(**app);
  EXPECT_TRUE(tray().added());
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_TRUE(shell.calls[0].result);
  EXPECT_EQ(shell.calls[1].message, static_cast<DWORD>(NIM_SETVERSION));
  EXPECT_EQ(wine_tray_icons(), 1);
}

TEST_F(TrayIconOfTheProgram, AfterTwoMinutesOfRefusalsEveryCheckTriesAgain) {
  ShellRecorder shell;
  shell.fail_adds = 1000;
  app = make_tray_app();
  ASSERT_TRUE(app);
  for (int tick = 1; tick <= kTrayRetryTicks; ++tick) {
    EXPECT_TRUE(tray().retrying()) << tick;
    retry_tick(**app);
  }
  EXPECT_FALSE(tray().retrying());
  EXPECT_EQ(shell.count(NIM_ADD), 1 + kTrayRetryTicks);
  retry_tick(**app);
  EXPECT_EQ(shell.count(NIM_ADD), 1 + kTrayRetryTicks);

  // The taskbar takes it now; the next check (here one without a password) adds it.
  shell.fail_adds = 0;
  SendMessageW((*app)->main_window->hwnd(), WM_TIMER, kCheckTimerId, 0);
  EXPECT_TRUE(tray().added());
  EXPECT_EQ(shell.calls.back().message, static_cast<DWORD>(NIM_SETVERSION));
  EXPECT_TRUE(pump_until([] { return wine_tray_icons() == 1; }));
}

TEST_F(TrayIconOfTheProgram, TaskbarCreatedAddsThePictureOfTheLastCheck) {
  app = make_tray_app();
  ASSERT_TRUE(app);
  tray().show(
      {{TrayLook::signal, 4, SignalMark::five_g, true}, "T-Mobile Kestrin: 5G 4 bars, 4G none."});
  const HICON icon = tray().icon();
  ASSERT_TRUE(remove_tray_icon((*app)->main_window->hwnd()));  // as a crashed Explorer leaves it

  ShellRecorder shell;
  SendMessageW((*app)->main_window->hwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(tray().added());
  EXPECT_EQ(tray().icon(), icon);  // the same picture, not drawn again
  const auto add =
      std::ranges::find_if(shell.calls, [](const auto& c) { return c.message == NIM_ADD; });
  ASSERT_NE(add, shell.calls.end());
  EXPECT_EQ(add->icon, icon);
  EXPECT_EQ(add->tip, L"T-Mobile Kestrin: 5G 4 bars, 4G none.");
  const IconPixels pixels = pixels_of(add->icon);
  EXPECT_EQ(pixels.filled_bars(), 4);
  EXPECT_GT(pixels.count(Ink::amber, 1), 0);
  EXPECT_EQ(shell.calls.back().message, static_cast<DWORD>(NIM_SETVERSION));
  EXPECT_TRUE(pump_until([] { return wine_tray_icons() == 1; }));
}

TEST_F(TrayIconOfTheProgram, RedrawnOnlyWhenThePictureChanges) {
  app = make_tray_app();
  ASSERT_TRUE(app);
  ShellRecorder shell;
  const TrayView three{{TrayLook::signal, 3, SignalMark::five_g},
                       "T-Mobile Kestrin: 5G 3 bars, 4G none."};
  tray().show(three);
  const int drawings = tray().drawings();
  EXPECT_EQ(shell.count(NIM_MODIFY), 1);
  tray().show(three);
  EXPECT_EQ(tray().drawings(), drawings);
  EXPECT_EQ(shell.count(NIM_MODIFY), 1);
  // A new tip alone is sent without drawing.
  tray().show({three.picture, "T-Mobile Kestrin: 5G 3 bars, 4G 1 bar."});
  EXPECT_EQ(tray().drawings(), drawings);
  EXPECT_EQ(shell.count(NIM_MODIFY), 2);
  EXPECT_EQ(shell.calls.back().tip, L"T-Mobile Kestrin: 5G 3 bars, 4G 1 bar.");
}

// How far the process's GDI objects reach: GetGuiResources where Windows counts them; Wine
// does not, so there the highest handle slot that 4,000 new objects take (freed slots are
// used again first, so every object left alive in between pushes it up by one).
long gdi_objects_reach() {
  if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return counted;
  std::vector<HBRUSH> brushes(4000);
  long highest = 0;
  for (HBRUSH& brush : brushes) {
    brush = CreateSolidBrush(RGB(1, 2, 3));
    highest = std::max(highest, static_cast<long>(LOWORD(reinterpret_cast<UINT_PTR>(brush))));
  }
  for (HBRUSH brush : brushes) DeleteObject(brush);
  return highest;
}

// The taskbar's mode as the user's theme settings hold it; gone again with the object.
class TaskbarMode {
 public:
  explicit TaskbarMode(DWORD light) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr);
    set(light);
  }
  ~TaskbarMode() {
    RegDeleteValueW(key_, L"SystemUsesLightTheme");
    RegCloseKey(key_);
  }
  void set(DWORD light) {
    RegSetValueExW(key_, L"SystemUsesLightTheme", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&light), sizeof(light));
  }

 private:
  static constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  HKEY key_ = nullptr;
};

TEST_F(TrayIconOfTheProgram, RedrawnInTheTaskbarsColoursWhenTheThemeChanges) {
  app = make_tray_app();
  ASSERT_TRUE(app);
  tray().show({{TrayLook::signal, 2, SignalMark::five_g}, "T-Mobile Kestrin: 5G 2 bars, 4G none."});
  ASSERT_EQ(tray().theme(), dark_taskbar_theme());  // Wine's taskbar has no light mode
  HWND main = (*app)->main_window->hwnd();
  ShellRecorder shell;
  const int drawings = tray().drawings();
  // Another setting changed: nothing to draw.
  SendMessageW(main, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  EXPECT_EQ(tray().drawings(), drawings);

  TaskbarMode mode(1);
  SendMessageW(main, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_EQ(tray().theme(), light_taskbar_theme());
  EXPECT_EQ(tray().drawings(), drawings + 1);
  ASSERT_EQ(shell.count(NIM_MODIFY), 1);
  EXPECT_EQ(pixels_of(shell.calls.back().icon).bgra,
            draw_tray_pixels(tray().view().picture, tray().size(), light_taskbar_theme()));

  mode.set(0);
  SendMessageW(main, WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(tray().theme(), dark_taskbar_theme());
  EXPECT_EQ(pixels_of(tray().icon()).filled_bars(), 2);
  EXPECT_EQ(shell.count(NIM_MODIFY), 2);
}

TEST_F(TrayIconOfTheProgram, AThousandRedrawsLeaveNoGdiObjectBehind) {
  app = make_tray_app();
  ASSERT_TRUE(app);
  const TrayView views[] = {
      {{TrayLook::signal, 2, SignalMark::four_g, true},
       "T-Mobile Kestrin: 5G none, 4G 2 bars. Laptop weak."},
      {{TrayLook::no_contact}, "T-Mobile Kestrin: your box didn't answer at 3:05 PM."},
  };
  tray().show(views[0]);
  tray().show(views[1]);
  const long before = gdi_objects_reach();
  const int drawings = tray().drawings();
  for (int i = 0; i < 1000; ++i) tray().show(views[i % 2]);
  EXPECT_EQ(tray().drawings(), drawings + 1000);
  const long after = gdi_objects_reach();
  EXPECT_LE(after - before, 5) << before << " then " << after;
  std::printf("GDI objects reach %ld before 1,000 redraws and %ld after\n", before, after);

  // The probe itself sees a leak: ten objects left alive move it by ten.
  std::vector<HBRUSH> kept;
  for (int i = 0; i < 10; ++i) kept.push_back(CreateSolidBrush(RGB(4, 5, 6)));
  EXPECT_GE(gdi_objects_reach() - after, 10);
  for (HBRUSH brush : kept) DeleteObject(brush);
}

// ---- Following the simulated box ----

TEST_F(TrayIconOfTheProgram, FollowsTheLivelyScenarioCheckByCheck) {
  BoxSimulator box;
  ASSERT_EQ(box.start(), std::nullopt);
  box.play(lively_scenario(), /*advance_on_get*/ false);
  Settings settings;
  settings.router = box.address();
  settings.every = 3600;                                        // the checks come from the test
  settings.watch = {"02:00:00:00:a0:02", "02:00:00:00:a0:03"};  // the phone and the tablet
  settings.names = {{"02:00:00:00:a0:03", "Tablet"}};  // the box forgets its name when it drops off
  settings.sound = false;
  settings.notification = false;
  settings.popup = false;
  ASSERT_EQ(store_router_password("kestrin-test-password"), std::nullopt);
  ShellRecorder shell;
  app = make_app({.arguments = {"kestrin.exe", "--tray"}, .settings = settings});
  ASSERT_TRUE(app);
  // The program's own icon until the first check is back.
  EXPECT_EQ(tray().view(), tray_view_at_start());

  struct Step {
    int bars;
    SignalMark mark;
    bool warning;
    const char* tip;
  };
  using M = SignalMark;
  const Step steps[] = {
      {4, M::five_g, false, "T-Mobile Kestrin: 5G 4 bars, 4G 3 bars."},
      {3, M::five_g, true, "T-Mobile Kestrin: 5G 3 bars, 4G 3 bars. Phone weak."},
      {3, M::five_g, true, "T-Mobile Kestrin: 5G 3 bars, 4G 3 bars. Phone weak."},
      {4, M::five_g, false, "T-Mobile Kestrin: 5G 4 bars, 4G 3 bars."},
      {2, M::four_g, true, "T-Mobile Kestrin: 5G none, 4G 2 bars. Tablet not on the Wi-Fi."},
      {2, M::five_g, true, "T-Mobile Kestrin: 5G 2 bars, 4G 2 bars. Tablet not on the Wi-Fi."},
      {4, M::five_g, false, "T-Mobile Kestrin: 5G 4 bars, 4G 3 bars."},
  };
  int modifies = shell.count(NIM_MODIFY);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    if (i > 0) {
      box.advance();
      SendMessageW((*app)->main_window->hwnd(), WM_TIMER, kCheckTimerId, 0);
    }
    ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 15s));
    EXPECT_EQ(tray().view().picture,
              (TrayPicture{TrayLook::signal, step.bars, step.mark, step.warning}));
    EXPECT_EQ(tray().view().tip, step.tip);
    // What the shell got: this check's drawing, read back from its pixels, and the tip.
    const bool same_as_before = i > 0 && std::string(steps[i - 1].tip) == step.tip;
    EXPECT_EQ(shell.count(NIM_MODIFY), modifies + (same_as_before ? 0 : 1));
    modifies = shell.count(NIM_MODIFY);
    const ShellRecorder::Call& last = shell.calls.back();
    EXPECT_EQ(last.tip, to_wide(step.tip));
    EXPECT_EQ(last.icon, tray().icon());
    const IconPixels pixels = pixels_of(last.icon);
    EXPECT_EQ(pixels.filled_bars(), step.bars);
    EXPECT_EQ(pixels.count_all(Ink::amber) > 0, step.warning);
  }

  // The box goes away: empty bars and the cross, and the tip says when.
  box.stop();
  SendMessageW((*app)->main_window->hwnd(), WM_TIMER, kCheckTimerId, 0);
  ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 15s));
  EXPECT_EQ(tray().view().picture.look, TrayLook::no_contact);
  EXPECT_TRUE(tray().view().tip.starts_with("T-Mobile Kestrin: your box didn't answer at "));
  EXPECT_GT(pixels_of(shell.calls.back().icon).count(Ink::red, 0), 0);
}

// ---- Pictures for people ----

struct Shown {
  const char* name;
  TrayPicture picture;
};

struct Row {
  const char* name;
  TrayTheme theme;
  bool deuteranope;  // seen through a deuteranopia simulation
};

// Straight 0xRRGGBB pixels into the DC, each `zoom` times as large.
void put_pixels(HDC dc, int left, int top, const std::vector<std::uint32_t>& rgb, int size,
                int zoom) {
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(dc, left, top, size * zoom, size * zoom, 0, 0, size, size, rgb.data(), &format,
                DIB_RGB_COLORS, SRCCOPY);
}

// Each state on a dark, a light and both high-contrast taskbars, and the dark and light ones
// as a deuteranope sees them: at the real size, and four times as large beside it.
void save_pictures(int dpi) {
  const Shown states[] = {
      {"start", {}},
      {"0 bars", {TrayLook::signal, 0}},
      {"1 bar 4G", {TrayLook::signal, 1, SignalMark::four_g}},
      {"2 bars", {TrayLook::signal, 2, SignalMark::five_g}},
      {"3 bars 4G", {TrayLook::signal, 3, SignalMark::four_g}},
      {"4 bars", {TrayLook::signal, 4, SignalMark::five_g}},
      {"5 bars", {TrayLook::signal, 5, SignalMark::five_g}},
      {"warning", {TrayLook::signal, 4, SignalMark::five_g, true}},
      {"no 5G or 4G", {TrayLook::no_service}},
      {"internet out", {TrayLook::signal, 4, SignalMark::five_g, false, true}},
      {"no box", {TrayLook::no_contact}},
  };
  const Row rows[] = {
      {"Dark taskbar", dark_taskbar_theme(), false},
      {"Light taskbar", light_taskbar_theme(), false},
      {"High contrast black", high_contrast_theme(0xFFFFFF, 0x1AEBFF, 0x000000), false},
      {"High contrast white", high_contrast_theme(0x000000, 0x37006E, 0xFFFFFF), false},
      {"Dark, deuteranopia", dark_taskbar_theme(), true},
      {"Light, deuteranopia", light_taskbar_theme(), true},
  };
  const int size = tray_icon_size(dpi);
  const int zoom = 4;
  const int pad = MulDiv(6, dpi, 96);
  const int cell = size + size * zoom + 3 * pad;
  const int row_height = size * zoom + 2 * pad;
  const int label = MulDiv(20, dpi, 96);
  const int names = MulDiv(150, dpi, 96);
  const int count = static_cast<int>(std::size(states));
  const int width = names + cell * count;
  const int height = label + row_height * static_cast<int>(std::size(rows));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old_bitmap = SelectObject(dc, canvas);
  RECT all{0, 0, width, height};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  HFONT font = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                           0, 0, L"Segoe UI");
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < count; ++i) {
    RECT text{names + i * cell, 0, names + (i + 1) * cell, label};
    const std::wstring name = to_wide(states[i].name);
    DrawTextW(dc, name.c_str(), -1, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
  for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
    const Row& row = rows[r];
    const int top = label + r * row_height;
    RECT text{pad, top, names, top + row_height};
    const std::wstring name = to_wide(row.name);
    DrawTextW(dc, name.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    const auto seen = [&](std::uint32_t rgb) {
      return row.deuteranope ? as_deuteranope_sees(rgb) : rgb;
    };
    const std::uint32_t taskbar = seen(row.theme.taskbar);
    HBRUSH brush = CreateSolidBrush(RGB(taskbar >> 16, (taskbar >> 8) & 0xFF, taskbar & 0xFF));
    RECT band{names, top, width, top + row_height - 2};
    FillRect(dc, &band, brush);
    DeleteObject(brush);
    for (int i = 0; i < count; ++i) {
      UniqueIcon icon = draw_tray_icon(states[i].picture, size, row.theme);
      std::vector<std::uint32_t> rgb =
          over_background(pixels_of(icon.get()).bgra, row.theme.taskbar);
      std::ranges::transform(rgb, rgb.begin(), seen);
      const int left = names + i * cell + pad;
      put_pixels(dc, left, top + pad + (size * zoom - size) / 2, rgb, size, 1);
      put_pixels(dc, left + size + pad, top + pad, rgb, size, zoom);
    }
  }
  const std::string path =
      std::string(KESTRIN_SCREENSHOT_DIR) + "/tray-icon-" + std::to_string(dpi) + "dpi.png";
  EXPECT_TRUE(save_dc_png(dc, width, height, path)) << path;
  SelectObject(dc, old_font);
  DeleteObject(font);
  SelectObject(dc, old_bitmap);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST(TrayPictures, SavedAt96And144Dpi) {
  save_pictures(96);
  save_pictures(144);
}

}  // namespace
}  // namespace kestrin::test
