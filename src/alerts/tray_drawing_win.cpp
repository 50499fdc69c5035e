#include "alerts/tray_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrin {
namespace {

// Straight (not premultiplied) colours, 0xRRGGBB.
constexpr std::uint32_t kFilledBar =
    0xE20074;  // T-Mobile magenta: clear on light and dark taskbars
constexpr std::uint32_t kEmptyBar = 0x8C8C8C;
constexpr std::uint32_t kCross = 0xE81123;
constexpr std::uint32_t kDot = 0xFFB900;

// "5", "4" and "G", 5 by 7, one row a line, the leftmost pixel the highest bit.
using Glyph = std::array<std::uint8_t, 7>;
constexpr Glyph kFive = {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110};
constexpr Glyph kFour = {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010};
constexpr Glyph kG = {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111};
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Premultiplied BGRA pixels, top row first, as a 32-bit icon holds them.
class Canvas {
 public:
  explicit Canvas(int size) : size_(size), pixels_(static_cast<std::size_t>(size) * size, 0) {}
  int size() const { return size_; }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  // `coverage` 0 to 1 of the pixel gets the colour, over what is there.
  void blend(int x, int y, std::uint32_t rgb, double coverage) {
    if (x < 0 || y < 0 || x >= size_ || y >= size_ || coverage <= 0) return;
    const double a = std::min(1.0, coverage);
    std::uint32_t& pixel = pixels_[static_cast<std::size_t>(y) * size_ + x];
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      const double source = ((rgb >> shift) & 0xFF) * a;
      const double below = ((pixel >> shift) & 0xFF) * (1 - a);
      out |= static_cast<std::uint32_t>(std::lround(source + below)) << shift;
    }
    const double alpha = 255 * a + ((pixel >> 24) & 0xFF) * (1 - a);
    pixel = out | static_cast<std::uint32_t>(std::lround(alpha)) << 24;
  }
  void fill(int left, int top, int width, int height, std::uint32_t rgb) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) blend(x, y, rgb, 1);
    }
  }
  // Makes the pixel transparent by `coverage`: the gap that sets a badge off from what is
  // under it.
  void erase(int x, int y, double coverage) {
    if (x < 0 || y < 0 || x >= size_ || y >= size_ || coverage <= 0) return;
    std::uint32_t& pixel = pixels_[static_cast<std::size_t>(y) * size_ + x];
    const double keep = 1 - std::min(1.0, coverage);
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16, 24}) {
      out |= static_cast<std::uint32_t>(std::lround(((pixel >> shift) & 0xFF) * keep)) << shift;
    }
    pixel = out;
  }
  // The share of the pixel (4 by 4 samples) inside the shape.
  template <class Inside>
  static double coverage(int x, int y, Inside inside) {
    int hits = 0;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) hits += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) ? 1 : 0;
    }
    return hits / 16.0;
  }

 private:
  int size_;
  std::vector<std::uint32_t> pixels_;
};

void draw_bars(Canvas& canvas, int filled, std::uint32_t empty_colour) {
  const int size = canvas.size();
  const int gap = std::max(1, size / 16);
  const int width = (size - 4 * gap) / 5;
  const int left = (size - (5 * width + 4 * gap)) / 2;
  for (int i = 0; i < 5; ++i) {
    const int height = (size * (i + 1) + 2) / 5;  // rounded to the nearest pixel
    canvas.fill(left + i * (width + gap), size - height, width, height,
                i < filled ? kFilledBar : empty_colour);
  }
}

void draw_mark(Canvas& canvas, SignalMark mark) {
  if (mark == SignalMark::none || canvas.size() < 24) return;  // no room at 16 px
  const int scale = std::max(1, canvas.size() / 24);
  const int origin = canvas.size() / 24;  // one pixel in from the corner at 24 and 32
  const Glyph* glyphs[] = {mark == SignalMark::five_g ? &kFive : &kFour, &kG};
  for (int g = 0; g < 2; ++g) {
    const int left = origin + g * (kGlyphWidth + 1) * scale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (((*glyphs[g])[row] >> (kGlyphWidth - 1 - column)) & 1) {
          canvas.fill(left + column * scale, origin + row * scale, scale, scale, kFilledBar);
        }
      }
    }
  }
}

// An X in the top left corner, over the free space the rising bars leave there.
void draw_cross(Canvas& canvas) {
  const double size = canvas.size();
  const double end = size * 0.42;
  const double start = size * 0.06;
  const double half = std::max(1.0, size / 16.0);  // half the stroke: 2 px wide at 16 px
  const auto near_line = [&](double px, double py, bool rising) {
    // Distance from the segment from (start, start) to (end, end), or its mirror image.
    const double y = rising ? start + end - py : py;
    const double t = std::clamp(((px - start) + (y - start)) / (2 * (end - start)), 0.0, 1.0);
    const double cx = start + t * (end - start);
    return std::hypot(px - cx, y - cx) <= half;
  };
  for (int y = 0; y < canvas.size(); ++y) {
    for (int x = 0; x < canvas.size(); ++x) {
      canvas.blend(x, y, kCross, Canvas::coverage(x, y, [&](double px, double py) {
                     return near_line(px, py, false) || near_line(px, py, true);
                   }));
    }
  }
}

// A disc of `colour` in the top right corner, with a thin clear ring that sets it off the
// bars, and white where `mark` (given the point's place from the centre and the radius) says.
template <class Mark>
void draw_corner_disc(Canvas& canvas, double radius_share, std::uint32_t colour, Mark mark) {
  const double size = canvas.size();
  const double radius = size * radius_share;
  const double ring = std::max(1.0, size / 16.0);
  const double cx = size - radius;
  const double cy = radius;
  const auto within = [&](double px, double py, double r) {
    return std::hypot(px - cx, py - cy) <= r;
  };
  for (int y = 0; y < canvas.size(); ++y) {
    for (int x = 0; x < canvas.size(); ++x) {
      canvas.erase(x, y, Canvas::coverage(x, y, [&](double px, double py) {
                     return within(px, py, radius + ring);
                   }));
      canvas.blend(x, y, colour, Canvas::coverage(x, y, [&](double px, double py) {
                     return within(px, py, radius) && !mark(px - cx, py - cy, radius);
                   }));
      canvas.blend(x, y, 0xFFFFFF, Canvas::coverage(x, y, [&](double px, double py) {
                     return within(px, py, radius) && mark(px - cx, py - cy, radius);
                   }));
    }
  }
}

// An amber dot: a watched device is weak or gone.
void draw_dot(Canvas& canvas) {
  draw_corner_disc(canvas, 0.19, kDot, [](double, double, double) { return false; });
}

// A red disc with a white "!": the box answers, the internet does not.
void draw_badge(Canvas& canvas) {
  const double half_width = std::max(1.0, canvas.size() / 16.0);
  draw_corner_disc(canvas, 0.22, kCross, [&](double dx, double dy, double radius) {
    if (std::abs(dx) > half_width) return false;
    const bool stem = dy >= -radius * 0.65 && dy <= radius * 0.15;
    const bool dot = dy >= radius * 0.35 && dy <= radius * 0.35 + 2 * half_width;
    return stem || dot;
  });
}

Canvas draw(const TrayPicture& picture, int size) {
  Canvas canvas(size);
  if (picture.look == TrayLook::no_contact) {
    draw_bars(canvas, 0, kEmptyBar);
    draw_cross(canvas);
    return canvas;
  }
  draw_bars(canvas, picture.bars, kEmptyBar);
  draw_mark(canvas, picture.mark);
  if (picture.internet_out) {
    draw_badge(canvas);  // over the device dot: the bigger trouble shows
  } else if (picture.warning) {
    draw_dot(canvas);
  }
  return canvas;
}

inline void delete_bitmap(HBITMAP bitmap) { DeleteObject(bitmap); }
using UniqueBitmap = UniqueHandle<HBITMAP, &delete_bitmap>;

UniqueIcon icon_from(const Canvas& canvas) {
  const int size = canvas.size();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // The mask says the same as the alpha for whoever draws the icon without it (Wine's
  // notification area does): a set bit keeps what is behind. Rows are whole 16-bit words.
  const int stride = (size + 15) / 16 * 2;
  std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>(stride) * size, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if ((canvas.pixels()[static_cast<std::size_t>(y) * size + x] >> 24) < 128) {
        mask_bits[static_cast<std::size_t>(y) * stride + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  UniqueBitmap mask(CreateBitmap(size, size, 1, 1, mask_bits.data()));
  if (!colour || !mask || !bits) return {};
  std::copy(canvas.pixels().begin(), canvas.pixels().end(), static_cast<std::uint32_t*>(bits));
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmColor = colour.get();
  icon.hbmMask = mask.get();
  // The icon gets copies of both bitmaps; ours go when this returns.
  return UniqueIcon(CreateIconIndirect(&icon));
}

UniqueIcon program_icon(int size) {
  if (HICON own = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                                IMAGE_ICON, size, size, LR_DEFAULTCOLOR))) {
    return UniqueIcon(own);
  }
  // A program built without its icon (the tests): a copy of the stock one, ours to destroy.
  return UniqueIcon(static_cast<HICON>(
      CopyImage(LoadIconW(nullptr, IDI_APPLICATION), IMAGE_ICON, size, size, 0)));
}

}  // namespace

int tray_icon_size(int dpi) {
  const int size = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi));
  return size > 0 ? size : MulDiv(16, dpi, 96);
}

int taskbar_dpi(int fallback) {
  // Wine's notification area keeps a hidden window of that class, with no DPI of its own.
  HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  const UINT dpi = taskbar && IsWindowVisible(taskbar) ? GetDpiForWindow(taskbar) : 0;
  return dpi != 0 ? static_cast<int>(dpi) : fallback;
}

UniqueIcon draw_tray_icon(const TrayPicture& picture, int size) {
  if (picture.look == TrayLook::program_icon) return program_icon(size);
  return icon_from(draw(picture, size));
}

}  // namespace kestrin
