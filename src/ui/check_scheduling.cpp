#include "ui/check_scheduling.h"

#include <string>
#include <utility>

#include "gateway/box_gate.h"
#include "persist/password_store.h"
#include "ui/alert_window.h"
#include "ui/app.h"
#include "ui/auto_restart_runner.h"
#include "ui/box_settings_window.h"
#include "ui/device_list.h"
#include "ui/history_recording.h"
#include "ui/main_window_handlers.h"
#include "ui/tray.h"
#include "watch/change_detection.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

constexpr char kNeedPassword[] =
    "T-Mobile Kestrin needs your router password. Press Router password to type it in.";
constexpr char kNoWorker[] =
    "T-Mobile Kestrin couldn't start a check (Windows is short of resources). It tries again at "
    "the next check.";

}  // namespace

void start_check(App& app, CheckTrigger trigger) {
  // Read afresh for every check, so a newly stored password counts at once.
  SecretText password = read_router_password();
  if (password.empty()) {
    set_main_status(app, kNeedPassword);
    show_no_password_in_tray(app);
    return;
  }
  // A newly stored password is tried at once, not after the kept token runs out, and a
  // sign-in still running with the old one keeps nothing.
  if (trigger == CheckTrigger::new_password) app.tokens->new_password();
  std::optional<CheckRequest> request =
      begin_check(app.watch, trigger, std::move(password), app.tokens);
  if (!request) return;
  const NoticeSender notice = app.main_window->notice_sender();
  if (!app.start_worker(std::move(*request), app.results, [notice] { notice.raise(); })) {
    abandon_check(app.watch);
    set_main_status(app, kNoWorker);
  }
}

void handle_check_result(App& app) {
  std::optional<CheckResult> result = app.results->take();
  if (!result) return;
  HistoryEntry history = history_entry(*result, app.watch.settings, local_moment_now());
  const bool have_devices = result->devices.ok();
  const bool refused = password_refused(*result);
  const SignalReading reading = result->signal;  // as read: the tray icon shows it
  const InternetState internet = result->internet;
  quiet_restart_signal(app, result->signal);
  CheckOutcome outcome = finish_check(app.watch, std::move(*result), clock_text());
  // The box that accepted the password is remembered for the next start.
  if (std::string box = box_gate().expected_box(); box != app.watch.settings.box_id) {
    app.watch.settings.box_id = std::move(box);
    save_app_settings(app);
  }
  refresh_device_list(app);
  if (have_devices) {
    show_status(app);
  } else {
    set_main_status(app, outcome.status);
  }
  show_check_in_tray(app, reading, refused);
  if (!outcome.events.empty()) deliver_alerts(app, outcome.events);
  after_check_for_restart(app, reading, internet);
  record_check_in_history(app, std::move(history), outcome.events);
}

void take_waiting_results(App& app) {
  handle_check_result(app);
  handle_restart_attempt(app);
  handle_box_action_result(app);
}

void arm_check_timer(App& app) {
  // At most 3600 s, so the milliseconds fit 32 bits easily.
  const UINT period_ms = app.watch.settings.every * 1000;
  if (SetTimer(app.main_window->hwnd(), kCheckTimerId, period_ms, nullptr)) {
    app.check_timer = {app.check_timer.arms + 1, app.watch.settings.every};
  }
}

}  // namespace kestrin
