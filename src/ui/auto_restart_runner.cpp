#include "ui/auto_restart_runner.h"

#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "autorestart/auto_restart.h"
#include "base/text.h"
#include "gateway/sign_in.h"
#include "persist/password_store.h"
#include "ui/alert_window.h"
#include "ui/app.h"
#include "ui/auto_restart_group.h"
#include "ui/check_scheduling.h"
#include "ui/history_recording.h"
#include "ui/main_window_handlers.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

// Each of these also goes into the signal history's next line.
void tell(App& app, const std::string& text) {
  app.auto_restart.last_text = text;
  add_history_note(app, text);
  set_main_status(app, fill("At {}: {}", {clock_text(), text}));
}

void warn(App& app, const std::string& text, bool good_news) {
  app.auto_restart.last_text = text;
  add_history_note(app, text);
  deliver_alerts(app, {{text, good_news}});
}

void end_confirmation(App& app) {
  app.auto_restart.pending.reset();
  KillTimer(app.main_window->hwnd(), kRestartConfirmTimerId);
}

// Sign-in and restart request on a thread of their own: the user interface never waits for
// the network. The result comes back as a message; a result that cannot be posted is freed.
bool start_restart_worker(HWND window, std::string address, SecretText password) {
  try {
    std::thread([window, address = std::move(address), password = std::move(password)]() mutable {
      auto attempt = std::make_unique<RestartAttempt>(request_restart(address, password.view()));
      if (PostMessageW(window, kAutoRestartDoneMessage, 0,
                       reinterpret_cast<LPARAM>(attempt.get()))) {
        attempt.release();
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;  // no thread could be started: tried again at a later check
  }
}

}  // namespace

void quiet_restart_signal(App& app, SignalReading& reading) {
  const auto& state = app.auto_restart;
  if (state.requesting || state.pending || state.clock().utc < state.quiet_until)
    quiet_lost_signal(reading);
}

void after_check_for_restart(App& app, const SignalReading& reading) {
  auto& state = app.auto_restart;
  const Moment now = state.clock();
  if (state.pending) {
    switch (confirm_restart(*state.pending, reading, now.utc)) {
      case RestartOutcome::waiting:
        return;
      case RestartOutcome::back:
        end_confirmation(app);
        warn(app, kBackAfterRestart, true);
        return;
      case RestartOutcome::not_restarted:
        end_confirmation(app);
        warn(app, kDidNotRestart, false);
        return;
    }
  }
  if (state.requesting) return;

  const BoxSettingsUse use = box_settings_use(app);
  SecretText password = read_router_password();
  const RestartSituation situation{!password.empty(), app.watch.sign_in_refused, use.open,
                                   use.unsaved};
  const RestartDecision decision = decide_restart(
      state.memory, now, app.watch.settings, app.watch.settings.auto_restarts, reading, situation);
  if (!decision.cause) return;
  if (decision.held_by) return tell(app, held_back_text(decision.why, *decision.held_by));
  if (!start_restart_worker(app.main_window->hwnd(), app.watch.settings.router,
                            std::move(password))) {
    return;
  }
  state.requesting = decision;
  state.requested_at = now;
  state.up_time_before = reading.up_time;
}

void on_restart_request_done(App& app, LPARAM lparam) {
  std::unique_ptr<RestartAttempt> attempt(reinterpret_cast<RestartAttempt*>(lparam));
  auto& state = app.auto_restart;
  if (!attempt || !state.requesting) return;
  const RestartDecision decision = std::move(*state.requesting);
  state.requesting.reset();
  note_restart_request(state.memory, app.watch.settings, decision, state.requested_at,
                       attempt->sent);
  if (!attempt->sent) {
    if (attempt->message == kPasswordRefused) app.watch.sign_in_refused = true;
    return tell(app, restart_failed_text(decision.why, attempt->message));
  }
  app.tokens->drop();  // a restarted box has forgotten every sign-in
  // The time goes into the settings file at once: the guards must outlive Kestrin.
  save_app_settings(app);
  state.pending = PendingRestart{state.requested_at.utc, state.up_time_before};
  state.quiet_until = state.requested_at.utc + kRestartQuietSeconds;
  SetTimer(app.main_window->hwnd(), kRestartConfirmTimerId, state.confirm_every_ms, nullptr);
  warn(app, restarted_text(decision.why), false);
}

void on_restart_confirm_timer(App& app) {
  if (!app.auto_restart.pending) {
    KillTimer(app.main_window->hwnd(), kRestartConfirmTimerId);
    return;
  }
  start_check(app, CheckTrigger::timer);
}

}  // namespace kestrin
