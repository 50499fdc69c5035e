#include "alerts/tray_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrin {
namespace {

constexpr std::uint32_t kMagenta = 0xE20074;  // T-Mobile magenta
constexpr std::uint32_t kCross = 0xE81123;
constexpr std::uint32_t kDot = 0xFFB900;
// The missing bars' outline: faint, but still 3:1 on either taskbar.
constexpr double kFaint = 0.5;

// "5", "4" and "G", 5 by 7, one row a line, the leftmost pixel the highest bit.
using Glyph = std::array<std::uint8_t, 7>;
constexpr Glyph kFive = {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110};
constexpr Glyph kFour = {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010};
constexpr Glyph kG = {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111};
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

class Canvas {
 public:
  explicit Canvas(int size) : size_(size), pixels_(static_cast<std::size_t>(size) * size, 0) {}
  int size() const { return size_; }
  std::vector<std::uint32_t> take() { return std::move(pixels_); }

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
  void fill(int left, int top, int width, int height, std::uint32_t rgb, double coverage = 1) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) blend(x, y, rgb, coverage);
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
  // Paints every pixel by its coverage of the shape.
  template <class Inside>
  void paint(std::uint32_t rgb, Inside inside) {
    for (int y = 0; y < size_; ++y) {
      for (int x = 0; x < size_; ++x) blend(x, y, rgb, coverage(x, y, inside));
    }
  }
  template <class Inside>
  void clear(Inside inside) {
    for (int y = 0; y < size_; ++y) {
      for (int x = 0; x < size_; ++x) erase(x, y, coverage(x, y, inside));
    }
  }

 private:
  int size_;
  std::vector<std::uint32_t> pixels_;
};

// A badge's outline: a pixel at 16, two at 32.
double outline_width(int size) { return std::max(1.0, size / 16.0); }

// Filled bars in the ink, the missing ones as its faint outline: the count reads without
// telling colours apart.
void draw_bars(Canvas& canvas, int filled, const TrayTheme& theme) {
  const int size = canvas.size();
  const int gap = std::max(1, size / 16);
  const int width = (size - 4 * gap) / 5;
  const int left = (size - (5 * width + 4 * gap)) / 2;
  const int line = std::max(1, size / 24);
  for (int i = 0; i < 5; ++i) {
    const int height = (size * (i + 1) + 2) / 5;  // rounded to the nearest pixel
    const int x = left + i * (width + gap);
    const int top = size - height;
    if (i < filled) {
      canvas.fill(x, top, width, height, theme.ink);
      continue;
    }
    canvas.fill(x, top, width, line, theme.ink, kFaint);
    canvas.fill(x, size - line, width, line, theme.ink, kFaint);
    canvas.fill(x, top + line, line, height - 2 * line, theme.ink, kFaint);
    if (width > line)
      canvas.fill(x + width - line, top + line, line, height - 2 * line, theme.ink, kFaint);
  }
}

void draw_mark(Canvas& canvas, SignalMark mark, const TrayTheme& theme) {
  if (mark == SignalMark::none || canvas.size() < 24) return;  // no room at 16 px
  const int scale = std::max(1, canvas.size() / 24);
  const int origin = canvas.size() / 24;  // one pixel in from the corner at 24 and 32
  const Glyph* glyphs[] = {mark == SignalMark::five_g ? &kFive : &kFour, &kG};
  const auto on = [&](int g, int row, int column) {
    return ((*glyphs[g])[row] >> (kGlyphWidth - 1 - column)) & 1;
  };
  // The outline first: every stroke widened by one pixel all round.
  for (const bool outline : {true, false}) {
    if (outline && !theme.outlined) continue;
    for (int g = 0; g < 2; ++g) {
      const int left = origin + g * (kGlyphWidth + 1) * scale;
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
          if (!on(g, row, column)) continue;
          const int x = left + column * scale;
          const int y = origin + row * scale;
          if (outline) {
            canvas.fill(x - 1, y - 1, scale + 2, scale + 2, theme.outline);
          } else {
            canvas.fill(x, y, scale, scale, theme.mark);
          }
        }
      }
    }
  }
}

// Distance from the point to the segment from (x0, y0) to (x1, y1).
double to_segment(double px, double py, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

// A shape in its colour, inside its outline, with a clear gap around both that sets it
// off the bars below. `distance` is how far a point lies outside the shape (0 or less
// inside it).
template <class Distance>
void draw_badge(Canvas& canvas, std::uint32_t colour, const TrayTheme& theme, Distance distance) {
  const double outline = theme.outlined ? outline_width(canvas.size()) : 0;
  const double gap = outline_width(canvas.size());
  canvas.clear([&](double x, double y) { return distance(x, y) <= outline + gap; });
  if (theme.outlined) {
    canvas.paint(theme.outline, [&](double x, double y) { return distance(x, y) <= outline; });
  }
  canvas.paint(colour, [&](double x, double y) { return distance(x, y) <= 0; });
}

// An X in the top left corner, over the free space the rising bars leave there.
void draw_cross(Canvas& canvas, const TrayTheme& theme) {
  const double size = canvas.size();
  const double start = size * 0.08;
  const double end = size * 0.40;
  const double half = std::max(1.0, size / 16.0);  // half the stroke: 2 px wide at 16 px
  draw_badge(canvas, theme.cross, theme, [&](double x, double y) {
    return std::min(to_segment(x, y, start, start, end, end),
                    to_segment(x, y, start, end, end, start)) -
           half;
  });
}

// A ring crossed by a slash, in the top left: the box answered, but with neither 5G nor 4G.
void draw_no_service(Canvas& canvas, const TrayTheme& theme) {
  const double size = canvas.size();
  const double radius = size * 0.20;
  const double c = size * 0.06 + radius + 1;
  const double half = std::max(0.75, size / 24.0);
  const double d = radius / std::sqrt(2.0);
  draw_badge(canvas, theme.mark, theme, [&](double x, double y) {
    const double ring = std::abs(std::hypot(x - c, y - c) - radius);
    const double slash = to_segment(x, y, c - d, c - d, c + d, c + d);
    return std::min(ring, slash) - half;
  });
}

// An amber dot in the top right corner.
void draw_dot(Canvas& canvas, const TrayTheme& theme) {
  const double size = canvas.size();
  const double radius = size * 0.16;
  const double cx = size - radius - outline_width(canvas.size());
  const double cy = radius + outline_width(canvas.size());
  draw_badge(canvas, theme.dot, theme,
             [&](double x, double y) { return std::hypot(x - cx, y - cy) - radius; });
}

// A red disc with a "!" in the outline's colour (white on a dark taskbar, black on a light
// one, the taskbar's own colour in high contrast), in the top right corner: the box answers,
// the internet does not. It takes the device dot's place: the bigger trouble shows.
void draw_internet_badge(Canvas& canvas, const TrayTheme& theme) {
  const double size = canvas.size();
  const double edge = outline_width(canvas.size());
  const double radius = size * 0.22;
  const double cx = size - radius - edge;
  const double cy = radius + edge;
  const double half = edge * 0.75;  // half the "!"'s stroke
  draw_badge(canvas, theme.cross, theme, [&](double x, double y) {
    const double stem = to_segment(x, y, cx, cy - radius * 0.55, cx, cy + radius * 0.1);
    const double dot = std::hypot(x - cx, y - (cy + radius * 0.5));
    // Inside the "!" the point is outside the shape by its depth in the stroke, so that
    // the outline fills it.
    return std::max(std::hypot(x - cx, y - cy) - radius, half - std::min(stem, dot));
  });
}

double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int encoded(double linear_value) {
  const double c = std::clamp(linear_value, 0.0, 1.0);
  const double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(v * 255));
}

}  // namespace

TrayTheme dark_taskbar_theme() {
  return {0x202020, 0xFFFFFF, 0xFFFFFF, true, kMagenta, kCross, kDot};
}

TrayTheme light_taskbar_theme() {
  return {0xEEEEEE, 0x1A1A1A, 0x1A1A1A, true, kMagenta, kCross, kDot};
}

TrayTheme high_contrast_theme(std::uint32_t window_text, std::uint32_t highlight,
                              std::uint32_t window) {
  return {window, window_text, window, false, highlight, highlight, highlight};
}

std::vector<std::uint32_t> draw_tray_pixels(const TrayPicture& picture, int size,
                                            const TrayTheme& theme) {
  Canvas canvas(std::max(1, size));
  switch (picture.look) {
    case TrayLook::no_contact:
      draw_bars(canvas, 0, theme);
      draw_cross(canvas, theme);
      break;
    case TrayLook::no_service:
      draw_bars(canvas, 0, theme);
      draw_no_service(canvas, theme);
      if (picture.warning) draw_dot(canvas, theme);
      break;
    case TrayLook::program_icon:
    case TrayLook::signal:
      draw_bars(canvas, picture.bars, theme);
      draw_mark(canvas, picture.mark, theme);
      if (picture.internet_out) {
        draw_internet_badge(canvas, theme);
      } else if (picture.warning) {
        draw_dot(canvas, theme);
      }
      break;
  }
  return canvas.take();
}

std::vector<std::uint32_t> over_background(const std::vector<std::uint32_t>& pixels,
                                           std::uint32_t background) {
  std::vector<std::uint32_t> out;
  out.reserve(pixels.size());
  for (const std::uint32_t p : pixels) {
    const double keep = 1 - ((p >> 24) & 0xFF) / 255.0;
    std::uint32_t rgb = 0;
    for (int shift : {0, 8, 16}) {
      const double v = ((p >> shift) & 0xFF) + ((background >> shift) & 0xFF) * keep;
      rgb |= static_cast<std::uint32_t>(std::clamp<long>(std::lround(v), 0, 255)) << shift;
    }
    out.push_back(rgb);
  }
  return out;
}

double relative_luminance(std::uint32_t rgb) {
  return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
         0.0722 * linear(rgb & 0xFF);
}

double contrast_ratio(std::uint32_t a, std::uint32_t b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t as_deuteranope_sees(std::uint32_t rgb) {
  const double r = linear((rgb >> 16) & 0xFF);
  const double g = linear((rgb >> 8) & 0xFF);
  const double b = linear(rgb & 0xFF);
  const int r2 = encoded(0.367322 * r + 0.860646 * g - 0.227968 * b);
  const int g2 = encoded(0.280085 * r + 0.672501 * g + 0.047413 * b);
  const int b2 = encoded(-0.011820 * r + 0.042940 * g + 0.968881 * b);
  return static_cast<std::uint32_t>(r2 << 16 | g2 << 8 | b2);
}

}  // namespace kestrin
