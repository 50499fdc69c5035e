#pragma once
// The history window's two charts: drawing one (grid, time axis, the 5G and 4G lines, the
// warnings, the internet's outages, the check shown) and the moment under a point of it.

#include <windows.h>

#include <cstdint>

#include "history/history_view.h"
#include "ui/window.h"

namespace kestrin {

struct HistoryWindowState;

// Paints the chart of `figure` into the canvas of the event.
void draw_history_chart(const Window& window, const HistoryWindowState& state,
                        const CanvasEvent& event, Figure figure);

// The moment under the horizontal position `x` of a chart whose client area is `area`.
std::int64_t chart_time_at(const RECT& area, int dpi, const HistoryWindowState& state,
                           Figure figure, int x);

}  // namespace kestrin
