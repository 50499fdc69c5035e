#include "ui/auto_restart_group.h"

#include <string>

#include "base/text.h"
#include "internet/internet_settings.h"
#include "persist/settings.h"
#include "ui/accessibility.h"
#include "ui/app.h"
#include "ui/auto_restart_runner.h"
#include "ui/box_settings_window.h"
#include "ui/main_window_handlers.h"

namespace kestrin {
namespace {

using C = BoxControl;

constexpr int kDefaultDaily = 4 * 60;
constexpr std::uint32_t kDefaultAfterLost = 15;

constexpr char kBadTime[] = "Type the time of the daily restart as HH:MM, for example 04:00.";
constexpr char kBadMinutes[] = "Type the minutes as a whole number from 5 to 1440.";
constexpr char kNeedsInternetCheck[] = "Turn on the internet check in the main window to use this.";

// Adds a refusal to those shown beside the group (the two minutes boxes refuse with the same
// words, which are said once).
void add_refusal(std::string& message, std::string_view refusal) {
  if (message.find(refusal) != std::string::npos) return;
  if (!message.empty()) message += ' ';
  message += refusal;
}

}  // namespace

void name_auto_restart_boxes(Window& dialog) {
  name_control(dialog.control(C::restart_time), "Time of the daily restart");
  name_control(dialog.control(C::restart_minutes), "Minutes without 5G and 4G before a restart");
  name_control(dialog.control(C::restart_offline_minutes),
               "Minutes without internet before a restart");
}

void show_offline_restart_use(App& app) {
  Window& dialog = *app.box_settings_window;
  const bool usable = app.watch.settings.internet_check;
  for (const C control :
       {C::restart_offline, C::restart_offline_minutes, C::restart_offline_minutes_label})
    dialog.enable(control, usable);
  dialog.set_text(C::restart_offline_message, usable ? "" : kNeedsInternetCheck);
}

void fill_auto_restart_group(App& app) {
  Window& dialog = *app.box_settings_window;
  const Settings& settings = app.watch.settings;
  // Each box written raises its text change, which reads the whole group back: every check
  // box is set first, so that the settings read back are the same.
  dialog.set_checked(C::restart_daily, settings.restart_daily.has_value());
  dialog.set_checked(C::restart_lost, settings.restart_after_lost.has_value());
  dialog.set_checked(C::restart_offline, settings.restart_after_offline.has_value());
  dialog.set_text(C::restart_offline_minutes,
                  decimal(settings.restart_after_offline.value_or(kDefaultRestartAfterOffline)));
  dialog.set_text(C::restart_time,
                  restart_daily_text(settings.restart_daily.value_or(kDefaultDaily)));
  dialog.set_text(C::restart_minutes,
                  decimal(settings.restart_after_lost.value_or(kDefaultAfterLost)));
  dialog.set_text(C::restart_message, "");
  show_offline_restart_use(app);
}

void on_auto_restart_changed(App& app) {
  Window& dialog = *app.box_settings_window;
  Settings& settings = app.watch.settings;
  const Settings before = settings;
  std::string message;
  // A box whose value does not read keeps the setting as it was.
  if (!dialog.checked(C::restart_daily)) {
    settings.restart_daily.reset();
  } else if (const auto daily = parse_restart_daily(dialog.text(C::restart_time))) {
    settings.restart_daily = *daily;
  } else {
    message = kBadTime;
  }
  if (!dialog.checked(C::restart_lost)) {
    settings.restart_after_lost.reset();
  } else if (const auto minutes = parse_restart_after_lost(dialog.text(C::restart_minutes))) {
    settings.restart_after_lost = *minutes;
  } else {
    add_refusal(message, kBadMinutes);
  }
  // Off with the internet check, the boxes show the setting as it is and change nothing.
  if (settings.internet_check) {
    if (!dialog.checked(C::restart_offline)) {
      settings.restart_after_offline.reset();
    } else if (const Result<std::uint32_t> minutes =
                   parse_restart_after_offline(dialog.text(C::restart_offline_minutes))) {
      settings.restart_after_offline = *minutes;
    } else {
      add_refusal(message, minutes.message());
    }
  }
  dialog.set_text(C::restart_message, message);
  show_offline_restart_use(app);
  if (settings == before) return;
  // A time set now counts from its next occurrence, not from one a moment ago.
  if (settings.restart_daily && settings.restart_daily != before.restart_daily)
    daily_time_set(app, *settings.restart_daily);
  (void)save_app_settings(app);
}

BoxSettingsUse box_settings_use(const App& app) {
  return {app.box_settings_window->visible(), app.wifi_changed, app.box_request.running};
}

}  // namespace kestrin
