#pragma once
// Pictures of the program's windows for a person to look at.

#include <windows.h>

#include <string>

namespace kestrin::test {

// Saves what the window's client area shows now as a PNG file. False on failure.
bool save_client_area_png(HWND window, const std::string& path);

}  // namespace kestrin::test
