/*
 * Picks the chart colours and sets title bars dark or light. The user's settings are read anew at
 * each call, so callers have to call again after a change; only the lookup of the dwmapi function
 * is kept.
 */
#include "ui/theme.h"

#include "alerts/tray_drawing.h"
#include "platform/system_library_win.h"

namespace kestrin {
namespace {

constexpr DWORD kImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE

using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// Looked up once; a null result is kept too and not tried again.
SetWindowAttribute dwm_set_window_attribute() {
  static const SetWindowAttribute found = [] {
    HMODULE dwm = load_system_library(L"dwmapi.dll");
    return dwm ? function_of<SetWindowAttribute>(dwm, "DwmSetWindowAttribute") : nullptr;
  }();
  return found;
}

}  // namespace

bool apps_are_dark() { return personalize_value(L"AppsUseLightTheme").value_or(1) == 0; }

ChartPalette chart_palette() { return chart_palette_for(high_contrast_on(), apps_are_dark()); }

// High contrast wins over dark. The values follow ChartPalette's field order, so a new field needs
// its value at the same place in all three lists.
ChartPalette chart_palette_for(bool high_contrast, bool dark) {
  if (high_contrast) {
    return {
        GetSysColor(COLOR_WINDOW),     GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_GRAYTEXT),
        GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT),  GetSysColor(COLOR_HOTLIGHT),
        GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_GRAYTEXT)};
  }
  if (dark) {
    return {RGB(0x20, 0x20, 0x20), RGB(0xE6, 0xE6, 0xE6), RGB(0x3C, 0x3C, 0x3C),
            RGB(0x8C, 0x8C, 0x8C), RGB(0xFF, 0x5C, 0xAD), RGB(0x4C, 0xA6, 0xFF),
            RGB(0xFF, 0x8C, 0x42), RGB(0xE6, 0xE6, 0xE6), RGB(0xB4, 0x8E, 0xF2)};
  }
  return {GetSysColor(COLOR_WINDOW), RGB(0x30, 0x30, 0x30), RGB(0xE3, 0xE3, 0xE3),
          RGB(0x80, 0x80, 0x80),     RGB(0xE2, 0x00, 0x74), RGB(0x00, 0x6C, 0xBF),
          RGB(0xD8, 0x3B, 0x01),     RGB(0x20, 0x20, 0x20), RGB(0x74, 0x4D, 0xA9)};
}

COLORREF faded(COLORREF colour, const ChartPalette& palette) {
  const auto fade = [](int c, int towards) {
    // Goes 65 hundredths of the way: 226 towards 255 gives 226 + 1885 / 100 = 244. Multiplying
    // comes first, as 65 / 100 is 0 in whole numbers.
    return static_cast<BYTE>(c + (towards - c) * 65 / 100);
  };
  const COLORREF b = palette.background;
  return RGB(fade(GetRValue(colour), GetRValue(b)), fade(GetGValue(colour), GetGValue(b)),
             fade(GetBValue(colour), GetBValue(b)));
}

void follow_app_theme(HWND window) {
  const SetWindowAttribute set = dwm_set_window_attribute();
  if (!set || !window) return;
  // FALSE is sent too, which turns a dark title bar light again.
  const BOOL dark = apps_are_dark() && !high_contrast_on();
  set(window, kImmersiveDarkMode, &dark, sizeof(dark));
}

}  // namespace kestrin
