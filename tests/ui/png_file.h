#pragma once
// Pictures of the program's windows for a person to look at.

#include <windows.h>

#include <string>

namespace kestrin::test {

// Saves what the window's client area shows now as a PNG file. False on failure.
bool save_client_area_png(HWND window, const std::string& path);

// Saves what the device context shows in the rectangle from (0, 0). False on failure.
bool save_dc_png(HDC dc, int width, int height, const std::string& path);

}  // namespace kestrin::test
