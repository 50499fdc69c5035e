#pragma once
// The warning pop-up: the latest warnings, until the user presses OK.

#include <memory>
#include <vector>

#include "ui/window.h"
#include "watch/watch_state.h"

namespace kestrin {

struct App;

enum class AlertControl : int { message_label, message_box, ok };

inline constexpr char kAlertWindowTitle[] = "T-Mobile Kestrin warning";

const WindowDesign& alert_window_design();
std::unique_ptr<Window> build_alert_window(int dpi);
void wire_alert_window(const std::shared_ptr<App>& app);

// Tells the user of one check's warnings at once, as the settings ask: one sound, one
// balloon, and the pop-up, which collects the warnings while it stays open.
void deliver_alerts(App& app, const std::vector<AlertEvent>& events);

}  // namespace kestrin
