#pragma once
// The notification-area icon's pixels, drawn from its picture description in the colours
// of the taskbar it sits on: the bars in the taskbar's own text colour (filled, or a faint
// outline for the missing ones), so that the count reads by shape and brightness; the
// marks keep their colours inside an outline that stands out on either taskbar.

#include <cstdint>
#include <vector>

#include "watch/tray_picture.h"

namespace kestrin {

// Colours are 0xRRGGBB.
struct TrayTheme {
  std::uint32_t taskbar;  // what the icon is seen on
  std::uint32_t ink;      // the bars, filled and faint
  std::uint32_t outline;  // around the mark, the cross, the dot and the badge
  bool outlined;          // high contrast draws no outlines: only the system's two colours
  std::uint32_t mark;     // "5G"/"4G" and the badge of a box with neither
  std::uint32_t cross;
  std::uint32_t dot;
  friend bool operator==(const TrayTheme&, const TrayTheme&) = default;
};

TrayTheme dark_taskbar_theme();
TrayTheme light_taskbar_theme();
// The system's window text colour for the bars, its highlight colour for the rest, on the
// window colour.
TrayTheme high_contrast_theme(std::uint32_t window_text, std::uint32_t highlight,
                              std::uint32_t window);

// Premultiplied BGRA pixels, `size` by `size`, top row first, as a 32-bit icon holds them.
// Not for TrayLook::program_icon, which is the program's own icon.
std::vector<std::uint32_t> draw_tray_pixels(const TrayPicture& picture, int size,
                                            const TrayTheme& theme);

// The icon laid over a colour: straight 0xRRGGBB pixels.
std::vector<std::uint32_t> over_background(const std::vector<std::uint32_t>& pixels,
                                           std::uint32_t background);

// WCAG relative luminance (0 to 1) and contrast ratio (1 to 21) of 0xRRGGBB colours.
double relative_luminance(std::uint32_t rgb);
double contrast_ratio(std::uint32_t a, std::uint32_t b);

// How a colour looks to someone with deuteranopia (Machado, Oliveira and Fernandes, 2009).
std::uint32_t as_deuteranope_sees(std::uint32_t rgb);

}  // namespace kestrin
