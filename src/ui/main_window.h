#pragma once
// The main window: the device list and the device's settings on the left, the warning and
// start options on the right, the status lines and the buttons across the bottom.

#include <memory>

#include "persist/settings.h"
#include "ui/window.h"

namespace kestrin {

struct App;

enum class MainControl : int {
  devices_label,
  device_list,
  watch_box,
  name_label,
  name_box,
  threshold_label,
  threshold_box,
  period_label,
  period_box,
  gone_box,
  internet_box,
  weak_box,
  weak_bars_box,
  weak_bars_label,
  weak_minutes_box,
  weak_minutes_label,
  weak_message,
  sound_box,
  bad_sound_label,
  bad_sound_box,
  pick_bad_sound,
  play_bad_sound,
  good_sound_label,
  good_sound_box,
  pick_good_sound,
  play_good_sound,
  popup_box,
  notification_box,
  start_with_windows_box,
  history_box,
  status_label,
  status_line,
  check_now,
  router_password,
  box_settings,
  history_button,
  hide,
  exit,
};

const WindowDesign& main_window_design();

// Builds the main window with the settings in its boxes; nullptr when it cannot be made.
std::unique_ptr<Window> build_main_window(const Settings& settings, int dpi);

// Installs the window's event routing and its own messages (timer, tray icon, show
// yourself, Ctrl+comma, "TaskbarCreated").
void wire_main_window(const std::shared_ptr<App>& app);

}  // namespace kestrin
