#pragma once
// The warning pop-up: the latest warnings, until the user presses OK.

#include <memory>

#include "ui/window.h"

namespace kestrin {

struct App;

enum class AlertControl : int { message_label, message_box, ok };

inline constexpr char kAlertWindowTitle[] = "T-Mobile Kestrin warning";

const WindowDesign& alert_window_design();
std::unique_ptr<Window> build_alert_window(int dpi);
void wire_alert_window(const std::shared_ptr<App>& app);

}  // namespace kestrin
