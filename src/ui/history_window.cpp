#include "ui/history_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "alerts/tray_icon.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/wide_win.h"
#include "ui/app.h"
#include "ui/file_dialog.h"
#include "watch/device_list.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

using C = HistoryControl;
using K = ControlKind;

constexpr int kWidth = 780;
constexpr int kHeight = 600;
constexpr int kMargin = 12;
constexpr int kChartTop = 42;
constexpr int kSummaryHeight = 128;

constexpr ControlRow kRows[] = {
    {int(C::hour), K::radio_button, "Last &hour", 12, 10, 120, 24, WS_GROUP | WS_TABSTOP},
    {int(C::day), K::radio_button, "Last &24 hours", 140, 10, 140, 24},
    {int(C::week), K::radio_button, "Last &7 days", 288, 10, 130, 24},
    {int(C::rsrp_chart), K::canvas, "", 12, 42, 756, 228, WS_GROUP},
    {int(C::sinr_chart), K::canvas, "", 12, 278, 756, 188},
    {int(C::reading_line), K::text_box, "", 12, 474, 756, 26, kReadOnly},
    {int(C::summary_label), K::label, "&Summary:", 12, 508, 756, 20},
    {int(C::summary_box), K::multi_line_text, "", 12, 530, 756, kSummaryHeight - 8},
    {int(C::export_button), K::push_button, "&Export...", 12, 658, 120, 30},
};
static_assert(ids_match_rows(kRows));

constexpr WindowDesign kDesign{
    kHistoryWindowTitle,
    kWidth,
    kHeight,
    /*minimize_box*/ true,
    kRows,
    KeyboardRow{.escape_button = -1, .default_focus = int(C::rsrp_chart)},
    /*ctrl_comma_message*/ 0,
    /*resizable*/ true,
};

constexpr FileFilter kCsvFilters[] = {{"CSV files (*.csv)", "*.csv"}};
constexpr FileDialogDesign kExportDialog{"Export the signal history", kCsvFilters};

constexpr COLORREF k5gColour = RGB(0xE2, 0x00, 0x74);  // T-Mobile magenta
constexpr COLORREF k4gColour = RGB(0x00, 0x6C, 0xBF);
constexpr COLORREF kWarningColour = RGB(0xD8, 0x3B, 0x01);
constexpr COLORREF kGridColour = RGB(0xE3, 0xE3, 0xE3);
constexpr COLORREF kAxisColour = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kTextColour = RGB(0x30, 0x30, 0x30);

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
  SetTextAlign(dc, align);
  TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
}

int text_width(HDC dc, std::string_view text) {
  const std::wstring w = to_wide(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
  return size.cx;
}

std::span<const HistoryEntry> shown_entries(const HistoryWindowState& state) {
  return entries_in(state.entries, state.range);
}

Figure figure_of(int control) {
  return control == int(C::rsrp_chart) ? Figure::rsrp : Figure::sinr;
}

// The value axis: whole steps around what the checks hold, a usual range when they hold none.
struct Axis {
  double low, high, step;
};
Axis value_axis(std::span<const HistoryEntry> shown, Figure figure) {
  const double step = figure == Figure::rsrp ? 10 : 5;
  const auto bounds = figure_bounds(shown, figure);
  double low = bounds ? bounds->first : (figure == Figure::rsrp ? -120 : 0);
  double high = bounds ? bounds->second : (figure == Figure::rsrp ? -80 : 20);
  low = std::floor(low / step) * step;
  high = std::ceil(high / step) * step;
  if (high - low < 2 * step) high = low + 2 * step;
  return {low, high, step};
}

struct Plot {
  RECT box;  // the plotting area inside the canvas
  TimeRange range;
  Axis axis;
  int x_of(std::int64_t time) const {
    const double share =
        static_cast<double>(time - range.start) / static_cast<double>(range.end - range.start);
    return box.left + static_cast<int>(std::lround(share * (box.right - box.left - 1)));
  }
  int y_of(double value) const {
    const double share = (value - axis.low) / (axis.high - axis.low);
    return box.bottom - 1 - static_cast<int>(std::lround(share * (box.bottom - box.top - 1)));
  }
};

Plot plot_of(const RECT& area, int dpi, const HistoryWindowState& state, Figure figure) {
  Plot plot;
  plot.box = {area.left + scale(48, dpi), area.top + scale(26, dpi), area.right - scale(14, dpi),
              area.bottom - scale(22, dpi)};
  plot.range = state.range;
  plot.axis = value_axis(shown_entries(state), figure);
  return plot;
}

// A colour faded towards white, for the spread of the checks behind the line.
COLORREF faded(COLORREF colour) {
  const auto fade = [](int c) { return static_cast<BYTE>(c + (255 - c) * 65 / 100); };
  return RGB(fade(GetRValue(colour)), fade(GetGValue(colour)), fade(GetBValue(colour)));
}

// The spread of each column (lowest to highest check) faded, when `spread`; otherwise the
// line through the columns' means, broken at every gap, with a dot for a reading alone.
void draw_series(HDC dc, const Plot& plot, const std::vector<ChartColumn>& columns, COLORREF colour,
                 bool spread, int dpi) {
  const int width = static_cast<int>(columns.size());
  if (spread) {
    GdiObject pen(CreatePen(PS_SOLID, 1, faded(colour)));
    Selected with_pen(dc, pen.object);
    for (int x = 0; x < width; ++x) {
      const ChartColumn& c = columns[static_cast<std::size_t>(x)];
      if (!c.has || c.count < 2) continue;
      MoveToEx(dc, plot.box.left + x, plot.y_of(c.high), nullptr);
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
    previous = x;
  }
}

void draw_chart(const Window& window, const HistoryWindowState& state, const CanvasEvent& event) {
  HDC dc = event.dc;
  const int dpi = window.dpi();
  const Figure figure = figure_of(event.control);
  const Plot plot = plot_of(event.area, dpi, state, figure);
  const std::span<const HistoryEntry> shown = shown_entries(state);
  Selected font(dc, window.font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kTextColour);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int line = metrics.tmHeight;

  // Title and legend.
  const int title_y = event.area.top + (plot.box.top - event.area.top - line) / 2;
  const std::string title = figure == Figure::rsrp ? "RSRP (dBm)" : "SINR (dB)";
  draw_text(dc, plot.box.left, title_y, title, TA_LEFT | TA_TOP);
  int legend_x = plot.box.left + text_width(dc, title) + scale(24, dpi);
  const int swatch = scale(18, dpi);
  for (const auto& [name, colour] : {std::pair{"5G", k5gColour}, {"4G", k4gColour}}) {
    GdiObject pen(CreatePen(PS_SOLID, std::max(1, scale(3, dpi)), colour));
    Selected with_pen(dc, pen.object);
    MoveToEx(dc, legend_x, title_y + line / 2, nullptr);
    LineTo(dc, legend_x + swatch, title_y + line / 2);
    draw_text(dc, legend_x + swatch + scale(5, dpi), title_y, name, TA_LEFT | TA_TOP);
    legend_x += swatch + scale(5, dpi) + text_width(dc, name) + scale(16, dpi);
  }
  {
    const int h = scale(7, dpi);
    GdiObject brush(CreateSolidBrush(kWarningColour));
    Selected with_brush(dc, brush.object);
    Selected no_pen(dc, GetStockObject(NULL_PEN));
    const POINT mark[] = {{legend_x, title_y + line / 2 + h / 2},
                          {legend_x + h, title_y + line / 2 + h / 2},
                          {legend_x + h / 2, title_y + line / 2 - h / 2}};
    Polygon(dc, mark, 3);
    draw_text(dc, legend_x + h + scale(5, dpi), title_y, "warning", TA_LEFT | TA_TOP);
  }

  // Grid and value labels.
  {
    GdiObject grid(CreatePen(PS_SOLID, 1, kGridColour));
    Selected with_grid(dc, grid.object);
    for (double v = plot.axis.low; v <= plot.axis.high + 0.001; v += plot.axis.step) {
      const int y = plot.y_of(v);
      MoveToEx(dc, plot.box.left, y, nullptr);
      LineTo(dc, plot.box.right, y);
      draw_text(dc, plot.box.left - scale(6, dpi), y - line / 2, shortest_decimal(v),
                TA_RIGHT | TA_TOP);
    }
    const std::vector<TimeTick> ticks = time_ticks(state.range, state.span, state.offset_minutes);
    int last_label_end = plot.box.left - scale(100, dpi);
    for (const TimeTick& tick : ticks) {
      const int x = plot.x_of(tick.time);
      MoveToEx(dc, x, plot.box.top, nullptr);
      LineTo(dc, x, plot.box.bottom);
      const int w = text_width(dc, tick.label);
      const int left = std::clamp<int>(x - w / 2, plot.box.left,
                                       std::max<int>(plot.box.left, event.area.right - w));
      if (left < last_label_end + scale(6, dpi)) continue;  // never on top of each other
      draw_text(dc, left, plot.box.bottom + scale(3, dpi), tick.label, TA_LEFT | TA_TOP);
      last_label_end = left + w;
    }
  }
  {
    GdiObject axis(CreatePen(PS_SOLID, 1, kAxisColour));
    Selected with_axis(dc, axis.object);
    Selected hollow(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, plot.box.left - 1, plot.box.top - 1, plot.box.right + 1, plot.box.bottom + 1);
  }

  {
    // The lines stay inside the plot.
    const HRGN clip = CreateRectRgn(plot.box.left, plot.box.top, plot.box.right, plot.box.bottom);
    SelectClipRgn(dc, clip);
    const int width = plot.box.right - plot.box.left;
    const std::vector<ChartColumn> g4 =
        chart_columns(shown, plot.range, width, Technology::g4, figure);
    const std::vector<ChartColumn> g5 =
        chart_columns(shown, plot.range, width, Technology::g5, figure);
    draw_series(dc, plot, g4, k4gColour, /*spread*/ true, dpi);
    draw_series(dc, plot, g5, k5gColour, /*spread*/ true, dpi);
    draw_series(dc, plot, g4, k4gColour, /*spread*/ false, dpi);
    draw_series(dc, plot, g5, k5gColour, /*spread*/ false, dpi);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
  }

  // Warnings: marks on the time axis.
  {
    GdiObject brush(CreateSolidBrush(kWarningColour));
    Selected with_brush(dc, brush.object);
    Selected no_pen(dc, GetStockObject(NULL_PEN));
    const int h = scale(7, dpi);
    int last_x = -1000;
    for (const std::int64_t time : warning_times(shown)) {
      const int x = plot.x_of(time);
      if (x - last_x < 2) continue;
      last_x = x;
      const POINT mark[] = {
          {x - h / 2, plot.box.bottom}, {x + h / 2 + 1, plot.box.bottom}, {x, plot.box.bottom - h}};
      Polygon(dc, mark, 3);
    }
  }

  // The check whose reading is shown.
  if (state.cursor && *state.cursor >= state.range.start && *state.cursor <= state.range.end) {
    GdiObject pen(CreatePen(PS_DOT, 1, RGB(0x20, 0x20, 0x20)));
    Selected with_pen(dc, pen.object);
    const int x = plot.x_of(*state.cursor);
    MoveToEx(dc, x, plot.box.top, nullptr);
    LineTo(dc, x, plot.box.bottom);
  }
  if (GetFocus() == window.control_at(event.control)) {
    RECT focus = event.area;
    InflateRect(&focus, -1, -1);
    DrawFocusRect(dc, &focus);
  }
}

std::map<std::string, std::string> device_labels(const App& app) {
  std::map<std::string, std::string> labels;
  for (const std::string& mac : app.watch.settings.watch) {
    labels[mac] = device_label(app.watch.settings, mac, find_device(app.watch.box_devices, mac));
  }
  return labels;
}

std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void redraw_charts(App& app) {
  for (const C chart : {C::rsrp_chart, C::sinr_chart}) {
    InvalidateRect(app.history_window->control(chart), nullptr, FALSE);
  }
}

void show_reading(App& app) {
  HistoryWindowState& state = *app.history_state;
  const std::span<const HistoryEntry> shown = shown_entries(state);
  const HistoryEntry* entry = state.cursor ? entry_near(shown, *state.cursor) : nullptr;
  if (!entry) {
    state.cursor.reset();
    app.history_window->set_text(C::reading_line, shown.empty() ? "No checks in this time." : "");
  } else {
    state.cursor = entry->time;
    app.history_window->set_text(C::reading_line, reading_text(*entry));
  }
  redraw_charts(app);
}

// The range of the chosen span up to now, with the summary and the latest reading.
void show_span(App& app, HistorySpan span) {
  HistoryWindowState& state = *app.history_state;
  const LocalMoment now = local_moment_now();
  state.span = span;
  state.offset_minutes = now.offset_minutes;
  state.range = {now.unix_seconds - span_seconds(span), now.unix_seconds};
  Window& window = *app.history_window;
  window.set_checked(C::hour, span == HistorySpan::hour);
  window.set_checked(C::day, span == HistorySpan::day);
  window.set_checked(C::week, span == HistorySpan::week);
  const std::span<const HistoryEntry> shown = shown_entries(state);
  window.set_text(C::summary_box, with_crlf(summary_text(shown, span, device_labels(app))));
  if (!state.cursor || *state.cursor < state.range.start) {
    if (!shown.empty()) state.cursor = shown.back().time;
  }
  show_reading(app);
}

void on_canvas(App& app, const CanvasEvent& event) {
  if (!app.history_state) return;
  HistoryWindowState& state = *app.history_state;
  switch (event.kind) {
    case CanvasEvent::Kind::paint:
      draw_chart(*app.history_window, state, event);
      break;
    case CanvasEvent::Kind::mouse_move: {
      HWND chart = app.history_window->control_at(event.control);
      POINT on_screen = event.point;
      ClientToScreen(chart, &on_screen);
      // A move to where the pointer already was is no move: Windows (and Wine) repeat the
      // last position when windows change, which must not undo a reading chosen by key.
      if (state.still_pointer && on_screen.x == state.still_pointer->x &&
          on_screen.y == state.still_pointer->y)
        break;
      state.still_pointer = on_screen;
      RECT area{};
      GetClientRect(chart, &area);
      const Plot plot = plot_of(area, app.history_window->dpi(), state, figure_of(event.control));
      const int width = std::max<int>(1, plot.box.right - plot.box.left - 1);
      const double share =
          std::clamp(static_cast<double>(event.point.x - plot.box.left) / width, 0.0, 1.0);
      state.cursor =
          state.range.start + static_cast<std::int64_t>(
                                  share * static_cast<double>(state.range.end - state.range.start));
      show_reading(app);
      break;
    }
    case CanvasEvent::Kind::key: {
      const std::span<const HistoryEntry> shown = shown_entries(state);
      if (shown.empty()) break;
      const HistoryEntry* at = state.cursor ? entry_near(shown, *state.cursor) : &shown.back();
      std::size_t i = static_cast<std::size_t>(at - shown.data());
      const std::size_t page = std::max<std::size_t>(1, shown.size() / 20);
      switch (event.key) {
        case VK_LEFT:
          i = i > 0 ? i - 1 : 0;
          break;
        case VK_RIGHT:
          i = std::min(i + 1, shown.size() - 1);
          break;
        case VK_PRIOR:
          i = i > page ? i - page : 0;
          break;
        case VK_NEXT:
          i = std::min(i + page, shown.size() - 1);
          break;
        case VK_HOME:
          i = 0;
          break;
        case VK_END:
          i = shown.size() - 1;
          break;
        default:
          return;
      }
      state.cursor = shown[i].time;
      show_reading(app);
      break;
    }
    case CanvasEvent::Kind::focus_change:
      break;
  }
}

void on_export(App& app) {
  const std::optional<std::string> path =
      app.pick_export_path ? app.pick_export_path(app.history_window->hwnd())
                           : pick_save_file(app.history_window->hwnd(), kExportDialog,
                                            "Kestrin signal history.csv", "csv");
  if (!path) return app.history_window->focus(C::export_button);
  if (MaybeMessage failed = export_history(app, *path)) {
    app.history_window->set_text(C::reading_line, *failed);
  } else {
    app.history_window->set_text(C::reading_line,
                                 fill("The signal history shown was saved to {}.", {*path}));
  }
  app.history_window->focus(C::export_button);
}

// Charts fill what the window gives them; the rows under them keep their height.
void lay_out(App& app, int width, int height) {
  Window& window = *app.history_window;
  const int dpi = window.dpi();
  const auto place = [&](C id, int x, int y, int w, int h) {
    MoveWindow(window.control(id), x, y, std::max(w, 0), std::max(h, 0), TRUE);
  };
  const int m = scale(kMargin, dpi);
  const int inner = width - 2 * m;
  const int button_y = height - m - scale(30, dpi);
  const int summary_y = button_y - scale(8, dpi) - scale(kSummaryHeight - 8, dpi);
  const int label_y = summary_y - scale(22, dpi);
  const int reading_y = label_y - scale(8, dpi) - scale(26, dpi);
  const int top = scale(kChartTop, dpi);
  const int charts = std::max(0, reading_y - scale(8, dpi) - top - scale(8, dpi));
  const int rsrp = charts * 55 / 100;
  place(C::rsrp_chart, m, top, inner, rsrp);
  place(C::sinr_chart, m, top + rsrp + scale(8, dpi), inner, charts - rsrp);
  place(C::reading_line, m, reading_y, inner, scale(26, dpi));
  place(C::summary_label, m, label_y, inner, scale(20, dpi));
  place(C::summary_box, m, summary_y, inner, scale(kSummaryHeight - 8, dpi));
  place(C::export_button, m, button_y, scale(120, dpi), scale(30, dpi));
  // What the controls left behind where they were before.
  InvalidateRect(window.hwnd(), nullptr, TRUE);
}

void route(App& app, const Event& event) {
  if (event.kind == EventKind::close_request) {
    app.history_window->hide();
    app.history_state->entries = {};  // the file may be large: read again at the next opening
    return;
  }
  if (event.kind != EventKind::click) return;
  switch (static_cast<C>(event.control)) {
    case C::hour:
      return show_span(app, HistorySpan::hour);
    case C::day:
      return show_span(app, HistorySpan::day);
    case C::week:
      return show_span(app, HistorySpan::week);
    case C::export_button:
      return on_export(app);
    default:
      break;
  }
}

std::optional<LRESULT> own_message(App& app, UINT message, WPARAM /*wparam*/, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      lay_out(app, LOWORD(lparam), HIWORD(lparam));
      return std::nullopt;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const int dpi = app.history_window ? app.history_window->dpi() : 96;
      info->ptMinTrackSize = {scale(520, dpi), scale(520, dpi)};
      return 0;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

const WindowDesign& history_window_design() { return kDesign; }

std::unique_ptr<Window> build_history_window(int dpi) {
  std::unique_ptr<Window> window = Window::create(kDesign, dpi);
  if (!window) return nullptr;
  window->set_checked(C::day, true);
  return window;
}

void wire_history_window(const std::shared_ptr<App>& app) {
  app->history_state = std::make_shared<HistoryWindowState>();
  std::weak_ptr<App> weak = app;
  app->history_window->set_event_handler([weak](const Event& event) {
    if (std::shared_ptr<App> locked = weak.lock()) route(*locked, event);
  });
  app->history_window->set_canvas_handler([weak](const CanvasEvent& event) {
    if (std::shared_ptr<App> locked = weak.lock()) on_canvas(*locked, event);
  });
  app->history_window->set_message_hook(
      [weak](UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
        if (std::shared_ptr<App> locked = weak.lock())
          return own_message(*locked, message, wparam, lparam);
        return std::nullopt;
      });
}

void open_history_window(App& app) {
  HistoryWindowState& state = *app.history_state;
  state.entries = read_history(app.history_path);
  state.cursor.reset();
  POINT pointer{};
  state.still_pointer = GetCursorPos(&pointer) ? std::optional(pointer) : std::nullopt;
  show_span(app, state.span);
  Window& window = *app.history_window;
  RECT client{};
  GetClientRect(window.hwnd(), &client);
  lay_out(app, client.right, client.bottom);
  window.show();
  bring_to_front(window.hwnd());
}

void add_to_history_window(App& app, const HistoryEntry& entry) {
  if (!app.history_window || !app.history_state || !app.history_window->visible()) return;
  HistoryWindowState& state = *app.history_state;
  // The newest reading stays in view when it was the one shown.
  const bool at_end = state.entries.empty() || state.cursor == state.entries.back().time;
  state.entries.push_back(entry);
  if (at_end) state.cursor.reset();
  show_span(app, state.span);
}

MaybeMessage export_history(const App& app, const std::string& path) {
  const std::span<const HistoryEntry> shown = shown_entries(*app.history_state);
  const std::string text = history_text(std::vector<HistoryEntry>(shown.begin(), shown.end()));
  if (MaybeMessage failed = replace_file(std::filesystem::path(to_wide(path)), text)) {
    return fill("Your signal history couldn't be exported ({}).", {*failed});
  }
  return std::nullopt;
}

}  // namespace kestrin
