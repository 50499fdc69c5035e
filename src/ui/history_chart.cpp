/*
 * Paints a signal chart with GDI and turns a horizontal position back into a time. Both jobs start
 * from plot_of, which derives the plotting box, time range and value axis from the canvas size and
 * the window state, so the pointer and the drawing agree. Painting goes from back to front:
 * background, title and legend, grid, frame, outages, value spreads, mean lines, warning marks,
 * the dotted cursor and the focus rectangle. Pens and brushes live in small scopes that deselect
 * them before deleting them.
 */
#include "ui/history_chart.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/text.h"
#include "platform/local_time.h"
#include "platform/wide_win.h"
#include "ui/history_window.h"
#include "ui/theme.h"

namespace kestrin {
namespace {

// Owns a pen or brush and deletes it at the end of the scope. Declare it before the Selected that
// uses it: destruction runs in reverse, so the object leaves the DC before DeleteObject, which
// must not be given a selected object.
struct GdiObject {
  HGDIOBJ object;
  explicit GdiObject(HGDIOBJ o) : object(o) {}
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() {
    if (object) DeleteObject(object);
  }
};

// Selects an object into a DC for the length of a scope.
class Selected {
 public:
  // A null object, such as a pen that could not be created, is not selected; old_ is then null and
  // the destructor has nothing to restore.
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  ~Selected() {
    if (old_) SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

void draw_text(HDC dc, int x, int y, std::string_view text, UINT align) {
  const std::wstring w = to_wide(text);
  // The alignment stays set on the DC, so each call sets the one it needs.
  SetTextAlign(dc, align);
  TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
}

int text_width(HDC dc, std::string_view text) {
  const std::wstring w = to_wide(text);
  // Zeroed first, so a failed measurement gives a width of 0 and not a random one.
  SIZE size{};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
  return size.cx;
}

struct Plot {
  RECT box;  // the plotting area inside the canvas
  TimeRange range;
  ValueAxis axis;
  int x_of(std::int64_t time) const {
    // The start falls on the box's first pixel and the end on its last: with left 100 and right
    // 700, they give 100 and 699. The divisor is at least 1, so an empty range does not divide by
    // zero. Times outside the range give positions outside the box.
    const double share = static_cast<double>(time - range.start) /
                         static_cast<double>(std::max<std::int64_t>(1, range.end - range.start));
    return box.left + static_cast<int>(std::lround(share * (box.right - box.left - 1)));
  }
  int y_of(double value) const {
    // Screen rows grow downwards, so the value is measured up from the bottom. In a box from 26 to
    // 200, axis.low lands on 199 and axis.high on 26. The axis must have high above low.
    const double share = (value - axis.low) / (axis.high - axis.low);
    return box.bottom - 1 - static_cast<int>(std::lround(share * (box.bottom - box.top - 1)));
  }
};

Plot plot_of(const RECT& area, int dpi, const HistoryWindowState& state, Figure figure) {
  Plot plot;
  // The margins leave room for the value labels on the left, the title and legend above and the
  // time labels below.
  plot.box = {area.left + scale(48, dpi), area.top + scale(26, dpi), area.right - scale(14, dpi),
              area.bottom - scale(22, dpi)};
  plot.range = state.range;
  plot.axis = value_axis(entries_in(state.entries, state.range), figure);
  return plot;
}

// The spread of each column (lowest to highest check) faded, when `spread`; otherwise the
// line through the columns' means, broken at every gap, with a dot for a reading alone.
void draw_series(HDC dc, const Plot& plot, const std::vector<ChartColumn>& columns, COLORREF colour,
                 bool spread, int dpi) {
  const int width = static_cast<int>(columns.size());
  if (spread) {
    GdiObject pen(CreatePen(PS_SOLID, 1, faded(colour, chart_palette())));
    Selected with_pen(dc, pen.object);
    for (int x = 0; x < width; ++x) {
      const ChartColumn& c = columns[static_cast<std::size_t>(x)];
      // A single check has no spread; its value is shown by the mean line or a dot.
      if (!c.has || c.count < 2) continue;
      MoveToEx(dc, plot.box.left + x, plot.y_of(c.high), nullptr);
      // LineTo leaves out its end point, so one more pixel is needed to reach the lowest value.
      LineTo(dc, plot.box.left + x, plot.y_of(c.low) + 1);
    }
    return;
  }
  GdiObject pen(CreatePen(PS_SOLID, std::max(1, scale(2, dpi)), colour));
  GdiObject brush(CreateSolidBrush(colour));
  Selected with_pen(dc, pen.object);
  Selected with_brush(dc, brush.object);
  const int dot = std::max(2, scale(2, dpi));
  int previous = -1;  // the last column with a value
  for (int x = 0; x < width; ++x) {
    const ChartColumn& c = columns[static_cast<std::size_t>(x)];
    if (!c.has) continue;
    const int px = plot.box.left + x;
    const int py = plot.y_of(c.mean);
    // Looks ahead to the next column with a value and tells whether it connects back to this one.
    // If so, the line drawn from there will make this reading visible and no dot is needed.
    const bool next_joins = [&] {
      for (int n = x + 1; n < width; ++n) {
        if (columns[static_cast<std::size_t>(n)].has)
          return columns[static_cast<std::size_t>(n)].joined;
      }
      return false;
    }();
    if (c.joined && previous >= 0) {
      MoveToEx(dc, plot.box.left + previous,
               plot.y_of(columns[static_cast<std::size_t>(previous)].mean), nullptr);
      LineTo(dc, px, py);
    } else if (!next_joins) {
      // A reading on its own, between two gaps: a dot, or it would not show.
      Ellipse(dc, px - dot, py - dot, px + dot + 1, py + dot + 1);
    }
    // Set for dots as well, so a later joined column starts its line from the latest reading.
    previous = x;
  }
}

// The times the internet was out: hatched over the plot's height behind the lines, with a
// bar along its top, at least a few pixels wide for an outage of one check or on a week.
void draw_outages(HDC dc, const Plot& plot, const std::vector<OutageSpan>& spans, COLORREF colour,
                  int dpi) {
  GdiObject hatch(CreateHatchBrush(HS_BDIAGONAL, colour));
  GdiObject solid(CreateSolidBrush(colour));
  const int least = scale(6, dpi);
  const int bar = scale(5, dpi);
  const auto fill_band = [&](int left, int right) {
    const RECT band{left, plot.box.top, right, plot.box.bottom};
    FillRect(dc, &band, static_cast<HBRUSH>(hatch.object));
    const RECT top{left, plot.box.top, right, plot.box.top + bar};
    FillRect(dc, &top, static_cast<HBRUSH>(solid.object));
  };
  // Outages whose bands touch are one band: the internet coming and going at every check
  // of a week is one fill, not thousands.
  std::optional<std::pair<int, int>> band;
  for (const OutageSpan& span : spans) {
    int left = plot.x_of(span.from);
    int right = plot.x_of(span.to) + 1;
    // Widens a narrow band evenly around its middle. With `least` at 6, a band from 100 to 101 is
    // 5 short, moves left by 2 and becomes 98 to 104.
    if (right - left < least) {
      left -= (least - (right - left)) / 2;
      right = left + least;
    }
    // Merging looks only at the band before, so the spans must come in time order. Bands 98 to 104
    // and 103 to 109 become 98 to 109.
    if (band && left <= band->second) {
      band->second = std::max(band->second, right);
      continue;
    }
    if (band) fill_band(band->first, band->second);
    band = std::pair{left, right};
  }
  // The loop fills a band only when the next separate one begins, so the last is still waiting
  // here.
  if (band) fill_band(band->first, band->second);
}

}  // namespace

std::int64_t chart_time_at(const RECT& area, int dpi, const HistoryWindowState& state,
                           Figure figure, int x) {
  const Plot plot = plot_of(area, dpi, state, figure);
  // Uses the same width less one pixel as x_of, which makes this its inverse. With left 60 and
  // right 661 the width is 600, so x = 360 gives a share of 0.5, the middle of the range. A
  // pointer beside the plot is clamped to the range's start or end.
  const int width = std::max<int>(1, plot.box.right - plot.box.left - 1);
  const double share = std::clamp(static_cast<double>(x - plot.box.left) / width, 0.0, 1.0);
  return state.range.start + static_cast<std::int64_t>(
                                 share * static_cast<double>(state.range.end - state.range.start));
}

void draw_history_chart(const Window& window, const HistoryWindowState& state,
                        const CanvasEvent& event, Figure figure) {
  HDC dc = event.dc;
  const int dpi = window.dpi();
  const ChartPalette colours = chart_palette();
  const Plot plot = plot_of(event.area, dpi, state, figure);
  const std::span<const HistoryEntry> shown = entries_in(state.entries, state.range);
  const std::vector<OutageSpan> outages = outage_spans(state.entries, state.range);
  {
    GdiObject background(CreateSolidBrush(colours.background));
    FillRect(dc, &event.area, static_cast<HBRUSH>(background.object));
  }
  // Must come before the text metrics and every text_width call, which measure with the font
  // selected in the DC.
  Selected font(dc, window.font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colours.text);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int line = metrics.tmHeight;

  // Title and legend.
  const int title_y = event.area.top + (plot.box.top - event.area.top - line) / 2;
  const std::string title = figure == Figure::rsrp ? "RSRP (dBm)" : "SINR (dB)";
  draw_text(dc, plot.box.left, title_y, title, TA_LEFT | TA_TOP);
  // legend_x is the running left edge of the next legend entry; each entry moves it on by its
  // mark, its text and a gap.
  int legend_x = plot.box.left + text_width(dc, title) + scale(24, dpi);
  const int swatch = scale(18, dpi);
  for (const auto& [name, colour] : {std::pair{"5G", colours.g5}, {"4G", colours.g4}}) {
    GdiObject pen(CreatePen(PS_SOLID, std::max(1, scale(3, dpi)), colour));
    Selected with_pen(dc, pen.object);
    MoveToEx(dc, legend_x, title_y + line / 2, nullptr);
    LineTo(dc, legend_x + swatch, title_y + line / 2);
    draw_text(dc, legend_x + swatch + scale(5, dpi), title_y, name, TA_LEFT | TA_TOP);
    legend_x += swatch + scale(5, dpi) + text_width(dc, name) + scale(16, dpi);
  }
  {
    const int h = scale(7, dpi);
    GdiObject brush(CreateSolidBrush(colours.warning));
    Selected with_brush(dc, brush.object);
    Selected no_pen(dc, GetStockObject(NULL_PEN));
    const POINT mark[] = {{legend_x, title_y + line / 2 + h / 2},
                          {legend_x + h, title_y + line / 2 + h / 2},
                          {legend_x + h / 2, title_y + line / 2 - h / 2}};
    Polygon(dc, mark, 3);
    draw_text(dc, legend_x + h + scale(5, dpi), title_y, "warning", TA_LEFT | TA_TOP);
    legend_x += h + scale(5, dpi) + text_width(dc, "warning") + scale(16, dpi);
  }
  // Comes last in the legend, so leaving it out when there were no outages shifts no other entry.
  if (!outages.empty()) {
    const int h = scale(10, dpi);
    GdiObject hatch(CreateHatchBrush(HS_BDIAGONAL, colours.outage));
    GdiObject pen(CreatePen(PS_SOLID, 1, colours.outage));
    Selected with_brush(dc, hatch.object);
    Selected with_pen(dc, pen.object);
    const int top = title_y + (line - h) / 2;
    Rectangle(dc, legend_x, top, legend_x + h, top + h);
    draw_text(dc, legend_x + h + scale(5, dpi), title_y, "internet out", TA_LEFT | TA_TOP);
  }

  // Grid and value labels.
  {
    GdiObject grid(CreatePen(PS_SOLID, 1, colours.grid));
    Selected with_grid(dc, grid.object);
    // Counted, not summed up to the top: the number of lines is the axis's, whatever the values.
    for (int i = 0; i <= plot.axis.steps; ++i) {
      const double v = plot.axis.low + i * plot.axis.step;
      const int y = plot.y_of(v);
      MoveToEx(dc, plot.box.left, y, nullptr);
      LineTo(dc, plot.box.right, y);
      draw_text(dc, plot.box.left - scale(6, dpi), y - line / 2, shortest_decimal(v),
                TA_RIGHT | TA_TOP);
    }
    const std::vector<TimeTick> ticks = time_ticks(state.range, state.span, offset_minutes_at);
    // Starts far enough left of the plot that the first label passes the overlap test.
    int last_label_end = plot.box.left - scale(100, dpi);
    for (const TimeTick& tick : ticks) {
      const int x = plot.x_of(tick.time);
      MoveToEx(dc, x, plot.box.top, nullptr);
      LineTo(dc, x, plot.box.bottom);
      const int w = text_width(dc, tick.label);
      // Centred on its tick, then pushed inwards at the edges. The upper bound is kept from
      // falling below the lower one, which std::clamp does not allow, when the label is wider than
      // the canvas.
      const int left = std::clamp<int>(x - w / 2, plot.box.left,
                                       std::max<int>(plot.box.left, event.area.right - w));
      if (left < last_label_end + scale(6, dpi)) continue;  // never on top of each other
      draw_text(dc, left, plot.box.bottom + scale(3, dpi), tick.label, TA_LEFT | TA_TOP);
      last_label_end = left + w;
    }
  }
  {
    GdiObject axis(CreatePen(PS_SOLID, 1, colours.axis));
    Selected with_axis(dc, axis.object);
    Selected hollow(dc, GetStockObject(NULL_BRUSH));
    // The frame lies one pixel outside the box on every side, so it covers no plotted pixel; the
    // hollow brush keeps the grid inside it.
    Rectangle(dc, plot.box.left - 1, plot.box.top - 1, plot.box.right + 1, plot.box.bottom + 1);
  }

  {
    // The lines stay inside the plot.
    const HRGN clip = CreateRectRgn(plot.box.left, plot.box.top, plot.box.right, plot.box.bottom);
    // The DC keeps a copy of the region, so `clip` is still ours to delete. Clipping is lifted
    // again below, before the marks and the focus rectangle are drawn.
    SelectClipRgn(dc, clip);
    draw_outages(dc, plot, outages, colours.outage, dpi);
    // One column for each pixel of the plot's width, which is why draw_series can use the column
    // index as an x offset.
    const int width = plot.box.right - plot.box.left;
    const TechnologyCharts charts = technology_charts(shown, plot.range, width, figure);
    // Both spreads go first so that neither covers a mean line; 5G is drawn over 4G in each pass.
    draw_series(dc, plot, charts.g4, colours.g4, /*spread*/ true, dpi);
    draw_series(dc, plot, charts.g5, colours.g5, /*spread*/ true, dpi);
    draw_series(dc, plot, charts.g4, colours.g4, /*spread*/ false, dpi);
    draw_series(dc, plot, charts.g5, colours.g5, /*spread*/ false, dpi);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
  }

  // Warnings: marks on the time axis.
  {
    GdiObject brush(CreateSolidBrush(colours.warning));
    Selected with_brush(dc, brush.object);
    Selected no_pen(dc, GetStockObject(NULL_PEN));
    const int h = scale(7, dpi);
    // Far to the left, so the first warning is drawn.
    int last_x = -1000;
    for (const std::int64_t time : warning_times(shown)) {
      const int x = plot.x_of(time);
      // Thins out marks that would sit almost on top of each other: of warnings at 300, 301 and
      // 302, the ones at 300 and 302 are drawn. This expects the times in ascending order.
      if (x - last_x < 2) continue;
      last_x = x;
      const POINT mark[] = {
          {x - h / 2, plot.box.bottom}, {x + h / 2 + 1, plot.box.bottom}, {x, plot.box.bottom - h}};
      Polygon(dc, mark, 3);
    }
  }

  // The check whose reading is shown.
  if (state.cursor && *state.cursor >= state.range.start && *state.cursor <= state.range.end) {
    GdiObject pen(CreatePen(PS_DOT, 1, colours.cursor));
    Selected with_pen(dc, pen.object);
    const int x = plot.x_of(*state.cursor);
    MoveToEx(dc, x, plot.box.top, nullptr);
    LineTo(dc, x, plot.box.bottom);
  }
  // Only the chart that has the keyboard focus gets the rectangle, drawn last and one pixel inside
  // the canvas.
  if (GetFocus() == window.control_at(event.control)) {
    RECT focus = event.area;
    InflateRect(&focus, -1, -1);
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace kestrin
