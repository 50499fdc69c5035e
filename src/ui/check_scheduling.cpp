#include "ui/check_scheduling.h"

#include <string>
#include <utility>

#include "persist/password_store.h"
#include "ui/alert_window.h"
#include "ui/app.h"
#include "ui/device_list.h"
#include "ui/history_recording.h"
#include "watch/change_detection.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

constexpr char kNeedPassword[] =
    "T-Mobile Kestrin needs your router password. Press Router password to type it in.";
constexpr char kNoWorker[] =
    "T-Mobile Kestrin couldn't start a check (Windows is short of resources). It tries again at "
    "the next check.";

// Copies of the password are wiped once they are no longer needed.
void wipe(std::string& text) { SecureZeroMemory(text.data(), text.size()); }

bool user_asked(CheckTrigger trigger) {
  return trigger == CheckTrigger::check_now || trigger == CheckTrigger::new_password;
}

}  // namespace

void start_check(App& app, CheckTrigger trigger) {
  // Read afresh for every check, so a newly stored password counts at once.
  std::string password = read_router_password();
  if (password.empty()) {
    set_main_status(app, kNeedPassword);
    return;
  }
  if (user_asked(trigger)) {
    // The user stored a password or wants to try again: sign in once more. A refusal of
    // a check still running speaks for the old password and no longer counts.
    app.sign_in_refused = false;
    app.check_signs_in = false;
  }
  if (app.watch.checking) {
    wipe(password);
    return;
  }

  app.watch.checking = true;
  app.check_signs_in = !app.sign_in_refused;
  CheckRequest request{app.watch.settings.router, password, app.check_signs_in};
  wipe(password);
  const NoticeSender notice = app.main_window->notice_sender();
  if (!app.start_worker(std::move(request), app.results, [notice] { notice.raise(); })) {
    // Nothing will ever take a result out: without this, no check would start again.
    app.watch.checking = false;
    app.check_signs_in = false;
    set_main_status(app, kNoWorker);
  }
}

void handle_check_result(App& app) {
  std::optional<CheckResult> result = app.results->take();
  if (!result) return;
  // Only a check that signed in learns anything about the stored password.
  if (app.check_signs_in) app.sign_in_refused = password_refused(*result);
  app.check_signs_in = false;

  HistoryEntry history = history_entry(*result, app.watch.settings, local_moment_now());
  const bool have_devices = result->devices.ok();
  CheckOutcome outcome = apply_check_result(app.watch, std::move(*result), clock_text());
  refresh_device_list(app);
  if (have_devices) {
    show_status(app);
  } else {
    set_main_status(app, outcome.status);
  }
  if (!outcome.events.empty()) deliver_alerts(app, outcome.events);
  record_check_in_history(app, std::move(history), outcome.events);
}

void arm_check_timer(App& app) {
  // At most 3600 s, so the milliseconds fit 32 bits easily.
  const UINT period_ms = app.watch.settings.every * 1000;
  if (SetTimer(app.main_window->hwnd(), kCheckTimerId, period_ms, nullptr)) {
    app.check_timer = {app.check_timer.arms + 1, app.watch.settings.every};
  }
}

}  // namespace kestrin
