#pragma once
// The colours of the program's own drawing, following the user's choice of light or dark
// apps and high contrast, and dark title bars where Windows draws them.

#include <windows.h>

namespace kestrin {

struct ChartPalette {
  COLORREF background;
  COLORREF text;
  COLORREF grid;
  COLORREF axis;
  COLORREF g5;  // the 5G line
  COLORREF g4;  // the 4G line
  COLORREF warning;
  COLORREF cursor;  // the check whose reading is shown
  COLORREF outage;  // the hatch over a time the internet was out
};

// High contrast: the system's colours only. Otherwise dark or light as the user's apps are.
ChartPalette chart_palette();
ChartPalette chart_palette_for(bool high_contrast, bool dark);

// The colour a little towards the background: the spread of the checks behind a line.
COLORREF faded(COLORREF colour, const ChartPalette& palette);

// Whether the user chose dark apps ("AppsUseLightTheme" 0), high contrast aside.
bool apps_are_dark();

// The window's title bar dark when the apps are (Windows 10 1809 and later; elsewhere
// nothing changes). dwmapi.dll is loaded from System32 when first needed.
void follow_app_theme(HWND window);

}  // namespace kestrin
