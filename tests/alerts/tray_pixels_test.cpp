// The tray icon's contrast, measured on the drawn pixels laid over each taskbar: the bars
// read by shape and brightness, and each badge stands out at 3:1, also to deuteranopes.

#include "alerts/tray_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace kestrin {
namespace {

struct NamedTheme {
  const char* name;
  TrayTheme theme;
};

// Windows' "High Contrast Black" and "High Contrast White" colours.
const NamedTheme kThemes[] = {
    {"dark", dark_taskbar_theme()},
    {"light", light_taskbar_theme()},
    {"high contrast black", high_contrast_theme(0xFFFFFF, 0x1AEBFF, 0x000000)},
    {"high contrast white", high_contrast_theme(0x000000, 0x37006E, 0xFFFFFF)},
};
constexpr int kSizes[] = {16, 24, 32};

using Sight = std::function<std::uint32_t(std::uint32_t)>;
const Sight kNormal = [](std::uint32_t c) { return c; };
const Sight kDeuteranope = as_deuteranope_sees;

// The icon on the taskbar, as the eye sees it.
std::vector<std::uint32_t> seen(const TrayPicture& picture, int size, const TrayTheme& theme,
                                const Sight& sight) {
  std::vector<std::uint32_t> out =
      over_background(draw_tray_pixels(picture, size, theme), theme.taskbar);
  std::ranges::transform(out, out.begin(), sight);
  return out;
}

// The bottom row's pixel in the middle of bar `i` (0 to 4), and one inside its outline.
struct BarPoints {
  int bottom_x, inside_y;
};
BarPoints bar_points(int size, int i) {
  const int gap = std::max(1, size / 16);
  const int width = (size - 4 * gap) / 5;
  const int left = (size - (5 * width + 4 * gap)) / 2;
  return {left + i * (width + gap) + width / 2, size - 1 - (size * (i + 1) + 2) / 5 / 2};
}

TEST(TrayContrast, BarsReadByShapeAndBrightnessOnEveryTaskbar) {
  for (const auto& [name, theme] : kThemes) {
    for (const int size : kSizes) {
      for (const Sight& sight : {kNormal, kDeuteranope}) {
        SCOPED_TRACE(testing::Message() << name << ", " << size << " px");
        const std::vector<std::uint32_t> icon =
            seen({TrayLook::signal, 2, SignalMark::none}, size, theme, sight);
        const std::uint32_t taskbar = sight(theme.taskbar);
        const auto at = [&](int x, int y) { return icon[static_cast<std::size_t>(y) * size + x]; };
        for (int i = 0; i < 5; ++i) {
          SCOPED_TRACE(i);
          const BarPoints p = bar_points(size, i);
          const std::uint32_t bottom = at(p.bottom_x, size - 1);
          EXPECT_GE(contrast_ratio(bottom, taskbar), i < 2 ? 4.5 : 3.0);
          if (i >= 2) {
            // Filled and missing bars differ in brightness, not in hue alone.
            EXPECT_GE(contrast_ratio(bottom, at(bar_points(size, 0).bottom_x, size - 1)), 2.0);
            // A missing bar is an outline where there is room for one.
            if (size >= 24) {
              EXPECT_LT(contrast_ratio(at(p.bottom_x, p.inside_y), taskbar), 1.1);
            }
          }
        }
      }
    }
  }
}

// The badge's edge: its solid pixels (fully drawn, changed by the badge) that touch a pixel
// which is not one of them. Their median contrast against the taskbar is what sets the
// badge off it; the blended pixels of its rim only soften that edge.
double edge_contrast(const TrayPicture& with, const TrayPicture& without, int size,
                     const TrayTheme& theme, const Sight& sight) {
  const std::vector<std::uint32_t> drawn = draw_tray_pixels(with, size, theme);
  const std::vector<std::uint32_t> a = seen(with, size, theme, sight);
  const std::vector<std::uint32_t> b = seen(without, size, theme, sight);
  const auto solid = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= size || y >= size) return false;
    const std::size_t i = static_cast<std::size_t>(y) * size + x;
    return (drawn[i] >> 24) == 255 && a[i] != b[i];
  };
  std::vector<double> edge;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (!solid(x, y)) continue;
      if (solid(x - 1, y) && solid(x + 1, y) && solid(x, y - 1) && solid(x, y + 1)) continue;
      edge.push_back(
          contrast_ratio(a[static_cast<std::size_t>(y) * size + x], sight(theme.taskbar)));
    }
  }
  if (edge.empty()) return 0;
  std::ranges::nth_element(edge, edge.begin() + edge.size() / 2);
  return edge[edge.size() / 2];
}

TEST(TrayContrast, EveryBadgeStandsOutAtThreeToOneOnEveryTaskbar) {
  struct Badge {
    const char* what;
    TrayPicture with, without;
    int smallest;  // the mark needs 24 px
  };
  const Badge badges[] = {
      {"5G mark", {TrayLook::signal, 3, SignalMark::five_g}, {TrayLook::signal, 3}, 24},
      {"4G mark", {TrayLook::signal, 1, SignalMark::four_g}, {TrayLook::signal, 1}, 24},
      {"cross", {TrayLook::no_contact}, {TrayLook::signal, 0}, 16},
      {"neither 5G nor 4G", {TrayLook::no_service}, {TrayLook::signal, 0}, 16},
      {"dot", {TrayLook::signal, 5, SignalMark::none, true}, {TrayLook::signal, 5}, 16},
      {"dot on no bars", {TrayLook::signal, 0, SignalMark::none, true}, {TrayLook::signal, 0}, 16},
      {"internet out", {TrayLook::signal, 5, SignalMark::none, false, true}, {TrayLook::signal, 5}, 16},
      {"internet out on no bars",
       {TrayLook::signal, 0, SignalMark::none, false, true},
       {TrayLook::signal, 0},
       16},
  };
  for (const auto& [name, theme] : kThemes) {
    for (const Badge& badge : badges) {
      for (const int size : kSizes) {
        if (size < badge.smallest) continue;
        for (const Sight& sight : {kNormal, kDeuteranope}) {
          SCOPED_TRACE(testing::Message() << name << ", " << badge.what << ", " << size << " px");
          const double ratio = edge_contrast(badge.with, badge.without, size, theme, sight);
          EXPECT_GE(ratio, 3.0);
        }
      }
    }
  }
}

TEST(TrayContrast, NoContactAndNeitherTechnologyLookApart) {
  for (const auto& [name, theme] : kThemes) {
    for (const int size : kSizes) {
      SCOPED_TRACE(testing::Message() << name << ", " << size << " px");
      const auto cross = draw_tray_pixels({TrayLook::no_contact}, size, theme);
      const auto neither = draw_tray_pixels({TrayLook::no_service}, size, theme);
      const auto empty = draw_tray_pixels({TrayLook::signal, 0}, size, theme);
      int differ = 0;
      for (std::size_t i = 0; i < cross.size(); ++i) differ += cross[i] != neither[i];
      EXPECT_GE(differ, size);  // a different shape, not a shade
      EXPECT_NE(neither, empty);
    }
  }
}

TEST(TrayContrast, HighContrastUsesOnlyTheSystemsColours) {
  const TrayTheme theme = high_contrast_theme(0xFFFFFF, 0x1AEBFF, 0x000000);
  for (const TrayPicture& picture :
       {TrayPicture{TrayLook::signal, 3, SignalMark::five_g, true},
        TrayPicture{TrayLook::signal, 3, SignalMark::five_g, true, true},
        TrayPicture{TrayLook::no_contact}, TrayPicture{TrayLook::no_service}}) {
    for (const std::uint32_t p : draw_tray_pixels(picture, 32, theme)) {
      const std::uint32_t alpha = p >> 24;
      if (alpha < 255) continue;  // edges blend with what lies below
      const std::uint32_t rgb = p & 0xFFFFFF;
      EXPECT_TRUE(rgb == 0xFFFFFF || rgb == 0x1AEBFF) << std::hex << rgb;
    }
  }
}

TEST(TrayContrast, EverySizeGivesValidPremultipliedPixels) {
  const TrayPicture pictures[] = {{TrayLook::signal, 5, SignalMark::five_g, true},
                                  {TrayLook::signal, -3, SignalMark::four_g},
                                  {TrayLook::signal, 2, SignalMark::five_g, true, true},
                                  {TrayLook::signal, 99},
                                  {TrayLook::no_contact},
                                  {TrayLook::no_service, 0, SignalMark::none, true}};
  for (const auto& [name, theme] : kThemes) {
    for (const TrayPicture& picture : pictures) {
      for (const int size : {-1, 0, 1, 2, 5, 16, 20, 24, 31, 32, 48}) {
        SCOPED_TRACE(testing::Message() << name << ", " << size << " px");
        const std::vector<std::uint32_t> pixels = draw_tray_pixels(picture, size, theme);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(std::max(1, size) * std::max(1, size)));
        for (const std::uint32_t p : pixels) {
          const std::uint32_t alpha = p >> 24;
          // No channel above the alpha: Windows would draw such a pixel brighter than white.
          ASSERT_LE((p >> 16) & 0xFF, alpha);
          ASSERT_LE((p >> 8) & 0xFF, alpha);
          ASSERT_LE(p & 0xFF, alpha);
        }
      }
    }
  }
}

TEST(TrayContrast, WorksOutLuminanceAndDeuteranopiaAsPublished) {
  EXPECT_NEAR(contrast_ratio(0xFFFFFF, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(0x777777, 0xFFFFFF), 4.48, 0.01);
  // Red and green that differ by hue alone look alike to a deuteranope.
  EXPECT_LT(contrast_ratio(as_deuteranope_sees(0xE20074), as_deuteranope_sees(0x8C8C8C)), 1.5);
  EXPECT_EQ(as_deuteranope_sees(0xFFFFFF), 0xFFFFFFu);
  EXPECT_EQ(as_deuteranope_sees(0x000000), 0x000000u);
}

}  // namespace
}  // namespace kestrin
