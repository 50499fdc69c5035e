/*
 * Runs the signal history window: loading the file, choosing a time span, moving the reading by
 * mouse or key, laying out the controls and exporting what is shown. The shared state is
 * app.history_state, whose entries, range and cursor feed the charts, the reading line and the
 * summary. Span buttons, opening and newly added checks go through show_span, which sets the range
 * and ends in show_reading; mouse and keys set the cursor and call show_reading directly.
 * wire_history_window must run before the window is opened, because it creates that state.
 */
#include "ui/history_window.h"

#include <windowsx.h>

#include <algorithm>

#include "alerts/tray_icon.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/wide_win.h"
#include "ui/accessibility.h"
#include "ui/app.h"
#include "ui/file_dialog.h"
#include "ui/history_accessibility.h"
#include "ui/history_chart.h"
#include "ui/theme.h"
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
// Eight lines: the checks, 5G and 4G (each may take two), two watched devices and the
// internet's outages.
constexpr int kSummaryHeight = 144;
// Two lines: a whole reading of both technologies is wider than the window.
constexpr int kReadingHeight = 46;

// These are starting positions only: lay_out places everything but the span buttons anew at
// opening and on each resize. WS_GROUP on the first button and on the first chart bounds the radio
// group, so the arrow keys stay among the three spans.
constexpr ControlRow kRows[] = {
    {int(C::hour), K::radio_button, "Last &hour", 12, 10, 120, 24, WS_GROUP | WS_TABSTOP},
    {int(C::day), K::radio_button, "Last &24 hours", 140, 10, 140, 24},
    {int(C::week), K::radio_button, "Last &7 days", 288, 10, 130, 24},
    {int(C::rsrp_chart), K::canvas, "", 12, 42, 756, 228, WS_GROUP},
    {int(C::sinr_chart), K::canvas, "", 12, 278, 756, 168},
    {int(C::reading_line), K::multi_line_text, "", 12, 454, 756, kReadingHeight},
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

// A view into state.entries and no copy: it must not be used after entries are inserted, replaced
// or cleared.
std::span<const HistoryEntry> shown_entries(const HistoryWindowState& state) {
  return entries_in(state.entries, state.range);
}

Figure figure_of(int control) {
  return control == int(C::rsrp_chart) ? Figure::rsrp : Figure::sinr;
}

// The value axis: whole steps around what the checks hold, a usual range when they hold none.
std::map<std::string, std::string> device_labels(const App& app) {
  // Keyed by MAC, with an entry for every watched device; show_span hands the map to summary_text.
  std::map<std::string, std::string> labels;
  for (const std::string& mac : app.watch.settings.watch) {
    labels[mac] = device_label(app.watch.settings, mac, find_device(app.watch.box_devices, mac));
  }
  return labels;
}

// The lines with Windows' line breaks, the last without one: an edit box shows an empty line
// after a last line break, and a scroll bar for it.
std::string with_crlf(std::string_view text) {
  // Only one trailing break is dropped: "a\nb\n" becomes "a\r\nb". The input must have bare \n
  // breaks, as a \r already there would be doubled.
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void redraw_charts(App& app) {
  for (const C chart : {C::rsrp_chart, C::sinr_chart}) {
    // No background erase is asked for, since draw_history_chart fills the whole canvas itself;
    // erasing first would flicker.
    InvalidateRect(app.history_window->control(chart), nullptr, FALSE);
  }
}

void show_reading(App& app) {
  HistoryWindowState& state = *app.history_state;
  const std::span<const HistoryEntry> shown = shown_entries(state);
  const HistoryEntry* entry = state.cursor ? entry_near(shown, *state.cursor) : nullptr;
  if (!entry) {
    // With nothing to show, the cursor is dropped too, so the charts draw no dotted line and the
    // next show_span picks the newest check.
    state.cursor.reset();
    app.history_window->set_text(
        C::reading_line, shown.empty() ? state.unreadable.value_or("No checks in this time.") : "");
  } else {
    // Snaps the cursor from the asked time, such as the one under the pointer, to the check found,
    // so the dotted line stands on the reading shown.
    state.cursor = entry->time;
    app.history_window->set_text(C::reading_line, reading_text(*entry));
  }
  redraw_charts(app);
  for (const C chart : {C::rsrp_chart, C::sinr_chart}) {
    announce_value_change(app.history_window->control(chart));
  }
}

// The range of the chosen span up to now, with the summary and the latest reading.
void show_span(App& app, HistorySpan span) {
  HistoryWindowState& state = *app.history_state;
  const LocalMoment now = local_moment_now();
  state.span = span;
  state.offset_minutes = now.offset_minutes;
  // Ends at the present moment and so moves on with every call, also when the span stays the same.
  // It must be set before shown_entries is called below.
  state.range = {now.unix_seconds - span_seconds(span), now.unix_seconds};
  Window& window = *app.history_window;
  window.set_checked(C::hour, span == HistorySpan::hour);
  window.set_checked(C::day, span == HistorySpan::day);
  window.set_checked(C::week, span == HistorySpan::week);
  const std::span<const HistoryEntry> shown = shown_entries(state);
  const Settings& settings = app.watch.settings;
  window.set_text(C::summary_box,
                  state.unreadable
                      ? *state.unreadable
                      : with_crlf(summary_text(shown, span, device_labels(app),
                                               settings.weaker_than, settings.warn_gone)));
  // A reading still inside the new range is kept; one that is missing or too old gives way to the
  // newest check shown. With no checks at all, show_reading clears it.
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
      draw_history_chart(*app.history_window, state, event, figure_of(event.control));
      break;
    case CanvasEvent::Kind::mouse_move: {
      HWND chart = app.history_window->control_at(event.control);
      // Compared in screen coordinates, so that a chart moving under a resting pointer does not
      // count as a pointer move.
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
      // May be any moment in the range; show_reading replaces it with the time of the check it
      // finds.
      state.cursor = chart_time_at(area, app.history_window->dpi(), state, figure_of(event.control),
                                   event.point.x);
      show_reading(app);
      break;
    }
    case CanvasEvent::Kind::key: {
      const std::span<const HistoryEntry> shown = shown_entries(state);
      if (shown.empty()) break;
      // Without a cursor the keys start from the newest check. `at` has to point into `shown`,
      // since the subtraction below turns it into an index.
      const HistoryEntry* at = state.cursor ? entry_near(shown, *state.cursor) : &shown.back();
      std::size_t i = static_cast<std::size_t>(at - shown.data());
      // A page is a twentieth of the checks shown, at least one: 300 checks give 15, and 10 checks
      // give 1.
      const std::size_t page = std::max<std::size_t>(1, shown.size() / 20);
      switch (event.key) {
        case VK_LEFT:
          // The index is unsigned, so it is compared before subtracting; going below 0 would wrap
          // round to a huge number.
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
          // Any other key leaves the reading as it is and skips the redraw.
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
  // Cancelled: no message, and the reading line keeps its text. As after an export, the focus goes
  // back to the button.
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
    // A window smaller than the fixed rows gives negative sizes here, which become 0; a minimised
    // window reports 0 by 0.
    MoveWindow(window.control(id), x, y, std::max(w, 0), std::max(h, 0), TRUE);
  };
  const int m = scale(kMargin, dpi);
  const int inner = width - 2 * m;
  // Worked out from the bottom up, and the charts get what is left. At 96 dpi and a height of 700
  // the button is at 658, the summary at 514, its label at 492 and the reading at 438.
  const int button_y = height - m - scale(30, dpi);
  const int summary_y = button_y - scale(8, dpi) - scale(kSummaryHeight - 8, dpi);
  const int label_y = summary_y - scale(22, dpi);
  const int reading_y = label_y - scale(8, dpi) - scale(kReadingHeight, dpi);
  const int top = scale(kChartTop, dpi);
  // Takes off the gap above the reading line and the one between the charts. With the reading at
  // 438 that leaves 380, shared as 209 for RSRP and 171 for SINR; the second takes the remainder,
  // so no pixel is lost to rounding.
  const int charts = std::max(0, reading_y - scale(8, dpi) - top - scale(8, dpi));
  const int rsrp = charts * 55 / 100;
  place(C::rsrp_chart, m, top, inner, rsrp);
  place(C::sinr_chart, m, top + rsrp + scale(8, dpi), inner, charts - rsrp);
  place(C::reading_line, m, reading_y, inner, scale(kReadingHeight, dpi));
  place(C::summary_label, m, label_y, inner, scale(20, dpi));
  place(C::summary_box, m, summary_y, inner, scale(kSummaryHeight - 8, dpi));
  place(C::export_button, m, button_y, scale(120, dpi), scale(30, dpi));
  // The texts wrap anew at the new width: a scroll bar where they no longer fit, none where
  // they now do.
  fit_scroll_bar(window.control(C::reading_line));
  // Has to follow the moves above, since whether the text fits depends on the box's new size.
  fit_scroll_bar(window.control(C::summary_box));
  // What the controls left behind where they were before.
  InvalidateRect(window.hwnd(), nullptr, TRUE);
}

void route(App& app, const Event& event) {
  if (event.kind == EventKind::close_request) {
    // Hidden and not destroyed, so the handlers, the chosen span and the window's size remain for
    // the next opening.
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
    case WM_SETTINGCHANGE:  // light or dark apps, high contrast
    case WM_SYSCOLORCHANGE:
      redraw_charts(app);
      return std::nullopt;
    case WM_SIZE:
      // WM_SIZE carries the new client width and height in the two halves of lparam, in pixels as
      // lay_out needs them.
      lay_out(app, LOWORD(lparam), HIWORD(lparam));
      return std::nullopt;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // Falls back to 96 dpi, the unscaled size, while the app holds no window.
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
  // Created before the handlers are set, because they use it without a check in most places.
  app->history_state = std::make_shared<HistoryWindowState>();
  // The handlers live in the window, which the app holds. A shared pointer in them would keep the
  // app alive in a circle; the weak one lets it go, and a late event then does nothing.
  std::weak_ptr<App> weak = app;
  app->history_window->set_event_handler([weak](const Event& event) {
    if (std::shared_ptr<App> locked = weak.lock()) route(*locked, event);
  });
  app->history_window->set_canvas_handler([weak](const CanvasEvent& event) {
    if (std::shared_ptr<App> locked = weak.lock()) on_canvas(*locked, event);
  });
  describe_history_window(*app->history_window, weak);
  app->history_window->set_message_hook(
      [weak](UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
        if (std::shared_ptr<App> locked = weak.lock())
          return own_message(*locked, message, wparam, lparam);
        return std::nullopt;
      });
}

void open_history_window(App& app) {
  HistoryWindowState& state = *app.history_state;
  Result<std::vector<HistoryEntry>> loaded = load_history(app.history_path);
  state.unreadable.reset();
  if (loaded) {
    state.entries = std::move(*loaded);
  } else {
    // Old entries are not kept after a failed read; the reason takes their place in the summary
    // and the reading line.
    state.entries.clear();
    state.unreadable = loaded.message();
  }
  // Makes show_span choose the newest check and not the reading from the last opening.
  state.cursor.reset();
  POINT pointer{};
  // Noted before the window appears, so the mouse move sent when it opens under a resting pointer
  // does not replace the newest reading.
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
  // A hidden window takes nothing in, as open_history_window reads the whole file again.
  if (!app.history_window || !app.history_state || !app.history_window->visible()) return;
  HistoryWindowState& state = *app.history_state;
  // The newest reading stays in view when it was the one shown.
  const bool at_end = state.entries.empty() || state.cursor == state.entries.back().time;
  // In its time's place: after the clock was set back it is not the newest.
  const auto place =
      std::upper_bound(state.entries.begin(), state.entries.end(), entry.time,
                       [](std::int64_t t, const HistoryEntry& e) { return t < e.time; });
  // Goes behind entries of the same time: a new 20 among 10, 20, 20, 30 lands just before 30.
  // Where at_end is set, the cursor is then cleared so that show_span moves to the newest check;
  // otherwise the chosen reading stays.
  state.entries.insert(place, entry);
  if (at_end) state.cursor.reset();
  show_span(app, state.span);
}

MaybeMessage export_history(const App& app, const std::string& path) {
  // Exports the range on display and not the whole file, as it was last set by show_span.
  const std::span<const HistoryEntry> shown = shown_entries(*app.history_state);
  const std::string text =
      history_export_text(std::vector<HistoryEntry>(shown.begin(), shown.end()));
  if (MaybeMessage failed = replace_file(FilePath(to_wide(path)), text)) {
    return fill("Your signal history couldn't be exported ({}).", {*failed});
  }
  return std::nullopt;
}

}  // namespace kestrin
