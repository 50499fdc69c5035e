#pragma once
// Drawing the notification-area icon from its picture description, pixel by pixel at the
// size the taskbar shows it (never a small drawing scaled up).

#include <windows.h>

#include <optional>

#include "alerts/tray_pixels.h"
#include "platform/handle_win.h"
#include "watch/tray_picture.h"

namespace kestrin {

// The small-icon size at that DPI: 16 at 96, 24 at 144, 32 at 192.
int tray_icon_size(int dpi);

// The DPI of the monitor the taskbar is on; `fallback` without a taskbar (Wine has none).
int taskbar_dpi(int fallback);

// The icon, `size` pixels square, in the theme's colours; the program's own icon for
// TrayLook::program_icon. Null only when Windows is out of resources.
UniqueIcon draw_tray_icon(const TrayPicture& picture, int size, const TrayTheme& theme);

// Whether the user turned high contrast on.
bool high_contrast_on();

// The colours of the taskbar now: high contrast, or the light or dark Windows mode.
TrayTheme taskbar_theme();

// A DWORD of the user's theme settings ("SystemUsesLightTheme", "AppsUseLightTheme"), if set.
std::optional<DWORD> personalize_value(const wchar_t* name);

}  // namespace kestrin
