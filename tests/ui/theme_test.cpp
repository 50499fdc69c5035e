// The history charts in each palette: every colour readable on the chart's background, the
// system's own colours in high contrast, and the dark palette drawn when the apps are dark,
// the internet's outages marked in it.

#include <gtest/gtest.h>

#include <string>

#include "alerts/tray_pixels.h"
#include "history/history_file.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "support/history_samples.h"
#include "ui/app.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/png_file.h"
#include "ui/theme.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

std::uint32_t rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

TEST(ChartPalette, EveryColourReadsOnTheBackgroundOfItsPalette) {
  struct Case {
    const char* name;
    ChartPalette palette;
  };
  const Case cases[] = {{"light", chart_palette_for(false, false)},
                        {"dark", chart_palette_for(false, true)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t background = rgb(c.palette.background);
    EXPECT_GE(contrast_ratio(rgb(c.palette.text), background), 4.5);
    for (const COLORREF line : {c.palette.g5, c.palette.g4, c.palette.warning, c.palette.cursor,
                                c.palette.axis, c.palette.outage}) {
      EXPECT_GE(contrast_ratio(rgb(line), background), 3.0) << std::hex << line;
    }
    // The grid stays in the background, but shows.
    EXPECT_GT(contrast_ratio(rgb(c.palette.grid), background), 1.1);
    EXPECT_LT(contrast_ratio(rgb(c.palette.grid), background), 3.0);
  }
  EXPECT_LT(relative_luminance(rgb(chart_palette_for(false, true).background)), 0.05);
}

TEST(ChartPalette, HighContrastTakesOnlyTheSystemsColours) {
  const ChartPalette p = chart_palette_for(true, true);  // high contrast wins over dark
  EXPECT_EQ(p.background, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(p.text, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(p.grid, GetSysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(p.axis, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(p.g5, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(p.g4, GetSysColor(COLOR_HOTLIGHT));
  EXPECT_EQ(p.warning, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(p.cursor, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(p.outage, GetSysColor(COLOR_GRAYTEXT));
}

// The user's choice of dark apps; the light default again with the object.
class DarkApps {
 public:
  DarkApps() {
    RegCreateKeyExW(HKEY_CURRENT_USER,
                    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                    nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr);
    const DWORD light = 0;
    RegSetValueExW(key_, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&light),
                   sizeof(light));
  }
  ~DarkApps() {
    RegDeleteValueW(key_, L"AppsUseLightTheme");
    RegCloseKey(key_);
  }
  DarkApps(const DarkApps&) = delete;
  DarkApps& operator=(const DarkApps&) = delete;

 private:
  HKEY key_ = nullptr;
};

TEST(ChartPalette, TheChartsTurnDarkWhenTheAppsDo) {
  SetCursorPos(0, 0);
  TestAppOptions options;
  options.arguments = {"kestrin.exe", "--tray"};
  std::unique_ptr<TestApp> app = make_app(options);
  ASSERT_TRUE(app);
  const std::int64_t end = local_moment_now().unix_seconds - 30;
  ASSERT_EQ(
      replace_file(
          app->folder.path() / "Kestrin history.csv",
          history_text(generated_history({end, 86400, 60, local_moment_now().offset_minutes}))),
      std::nullopt);
  click((*app)->main_window->control(MainControl::history_button));
  Window& history = *(*app)->history_window;
  ASSERT_TRUE(history.visible());
  HWND chart = history.control(HistoryControl::rsrp_chart);
  const auto corner = [&] {
    UpdateWindow(chart);
    HDC dc = GetDC(chart);
    const COLORREF c = GetPixel(dc, 3, 3);
    ReleaseDC(chart, dc);
    return c;
  };
  // The day's internet outage: a bar along the top of the plot in the palette's colour.
  const auto outage_marked = [&](COLORREF colour) {
    UpdateWindow(chart);
    RECT area{};
    GetClientRect(chart, &area);
    HDC dc = GetDC(chart);
    const int y = MulDiv(28, history.dpi(), 96);
    int found = 0;
    for (int x = 0; x < area.right; ++x) found += GetPixel(dc, x, y) == colour;
    ReleaseDC(chart, dc);
    return found;
  };
  EXPECT_EQ(corner(), chart_palette_for(false, false).background);
  EXPECT_GE(outage_marked(chart_palette_for(false, false).outage), 3);
  {
    DarkApps dark;
    // Windows tells every top-level window of the change.
    SendMessageW(history.hwnd(), WM_SETTINGCHANGE, 0,
                 reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    EXPECT_EQ(corner(), chart_palette_for(false, true).background);
    EXPECT_GE(outage_marked(chart_palette_for(false, true).outage), 3);
    pump();
    save_client_area_png(history.hwnd(), std::string(KESTRIN_SCREENSHOT_DIR) + "/history-dark.png");
  }
  SendMessageW(history.hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_EQ(corner(), chart_palette_for(false, false).background);
  // The last hour had none: nothing marked.
  click(history.control(HistoryControl::hour));
  EXPECT_EQ(outage_marked(chart_palette_for(false, false).outage), 0);
  history.hide();
}

}  // namespace
}  // namespace kestrin::test
