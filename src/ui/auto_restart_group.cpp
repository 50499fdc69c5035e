#include "ui/auto_restart_group.h"

#include <string>

#include "base/text.h"
#include "persist/settings.h"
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

}  // namespace

void fill_auto_restart_group(App& app) {
  Window& dialog = *app.box_settings_window;
  const Settings& settings = app.watch.settings;
  dialog.set_checked(C::restart_daily, settings.restart_daily.has_value());
  dialog.set_checked(C::restart_lost, settings.restart_after_lost.has_value());
  // Writing the boxes raises their text changes, which read back the same settings.
  dialog.set_text(C::restart_time,
                  restart_daily_text(settings.restart_daily.value_or(kDefaultDaily)));
  dialog.set_text(C::restart_minutes,
                  decimal(settings.restart_after_lost.value_or(kDefaultAfterLost)));
  dialog.set_text(C::restart_message, "");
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
    message += message.empty() ? kBadMinutes : std::string(" ") + kBadMinutes;
  }
  dialog.set_text(C::restart_message, message);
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
