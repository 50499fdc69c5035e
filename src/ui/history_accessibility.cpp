/*
 * Gives the two charts and the reading line their texts for screen readers. Each chart gets a
 * callback that builds its name, value and description from the window's state at the moment it is
 * called, so nothing here needs updating when the span or reading changes.
 */
#include "ui/history_accessibility.h"

#include <string>

#include "ui/accessibility.h"
#include "ui/app.h"
#include "ui/history_window.h"

namespace kestrin {
namespace {

std::string span_words(HistorySpan span) {
  switch (span) {
    case HistorySpan::hour:
      return "last hour";
    case HistorySpan::week:
      return "last 7 days";
    // The day leaves the switch for the final return, which also covers a value outside the
    // enumeration.
    case HistorySpan::day:
      break;
  }
  return "last 24 hours";
}

}  // namespace

void describe_history_window(Window& window, std::weak_ptr<App> app) {
  for (const auto& [chart, figure] : {std::pair{HistoryControl::rsrp_chart, "RSRP"},
                                      std::pair{HistoryControl::sinr_chart, "SINR"}}) {
    // The callback holds its own copy of the figure's name and only a weak reference to the app;
    // once that is gone it answers with empty texts.
    make_chart_accessible(window.control(chart), [app, figure = std::string(figure)] {
      const std::shared_ptr<App> locked = app.lock();
      if (!locked || !locked->history_window || !locked->history_state) return AccessibleText{};
      const HistoryWindowState& state = *locked->history_state;
      return AccessibleText{figure + " chart, " + span_words(state.span),
                            locked->history_window->text(HistoryControl::reading_line),
                            outage_words(state.entries, state.range)};
    });
  }
  name_control(window.control(HistoryControl::reading_line), "Reading");
}

}  // namespace kestrin
