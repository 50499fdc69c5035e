/*
 * Carries an automatic restart of the box from decision to confirmed outcome. Each finished check
 * hands in its reading; when a cause is due and nothing holds it back, the restart time is saved
 * and a worker sends the request. The worker's attempt then either undoes that saved time or
 * becomes a pending restart, which later checks confirm. The state in app.auto_restart moves from
 * `requesting` to `pending`, and no new decision is made while either is set. The user's own
 * restarts are stored among the same restart times.
 */
#include "ui/auto_restart_runner.h"

#include <string>
#include <utility>
#include <vector>

#include "autorestart/auto_restart.h"
#include "autorestart/offline_restart.h"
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
  // Only the status line carries the clock time; last_text and the history note keep the bare
  // text.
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

std::vector<Moment> kept_restarts(const Settings& settings) {
  std::vector<Moment> kept;
  for (const std::int64_t utc : settings.auto_restarts) kept.push_back(moment_at(utc));
  return kept;
}

// Puts the restart times back as they were before a request that never got to the box.
void put_back_restart_times(App& app, std::vector<std::int64_t> before) {
  // Unchanged times cost no write of the settings file.
  if (app.watch.settings.auto_restarts == before) return;
  app.watch.settings.auto_restarts = std::move(before);
  (void)save_app_settings(app);
}

void on_confirmation(App& app, RestartOutcome outcome) {
  switch (outcome) {
    case RestartOutcome::waiting:
      return;
    case RestartOutcome::back:
      end_confirmation(app);
      return warn(app, kBackAfterRestart, true);
    case RestartOutcome::not_restarted:
      end_confirmation(app);
      // After the box answered the request with an error it was told already.
      if (app.auto_restart.quiet_if_not_restarted) return;
      return warn(app, kDidNotRestart, false);
    case RestartOutcome::not_back:
      end_confirmation(app);
      return warn(app, kNotBack, false);
  }
}

}  // namespace

// Changes the reading in place, so only what looks at it afterwards is affected. The quiet time
// outlasts the confirmation: quiet_until stays set when pending is cleared, and ends by the clock
// alone.
void quiet_restart_signal(App& app, SignalReading& reading) {
  const auto& state = app.auto_restart;
  if (state.requesting || state.pending ||
      (state.quiet_until && state.clock().tick < *state.quiet_until)) {
    quiet_lost_signal(reading);
  }
}

void after_check_for_restart(App& app, const SignalReading& reading, InternetState internet) {
  auto& state = app.auto_restart;
  const Moment now = state.clock();
  // Any outcome but waiting has cleared pending, so this same check goes on and may decide on a
  // new restart.
  if (state.pending) {
    const RestartOutcome outcome = confirm_restart(*state.pending, reading, now.tick);
    on_confirmation(app, outcome);
    if (outcome == RestartOutcome::waiting) return;
  }
  if (state.requesting) return;

  const BoxSettingsUse use = box_settings_use(app);
  SecretText password = read_router_password();
  const RestartSituation situation{.password_stored = !password.empty(),
                                   .password_refused = app.watch.sign_in_refused,
                                   .sign_in_locked = app.watch.sign_in_locked,
                                   .settings_busy = use.busy,
                                   .settings_open = use.open,
                                   .settings_unsaved = use.unsaved};
  Settings& settings = app.watch.settings;
  const std::vector<Moment> restarts = kept_restarts(settings);
  // Every cause follows its own outage at each check; the lost signal and the daily time come
  // before a long internet outage.
  RestartDecision decision =
      decide_restart(state.memory, now, settings, restarts, reading, situation);
  RestartDecision offline = decide_offline_restart(state.offline_memory, now, settings, restarts,
                                                   reading, internet, situation);
  // A cause that is held back still counts as a cause: the offline decision is then dropped for
  // this check.
  if (!decision.cause) decision = std::move(offline);
  if (!decision.cause) return;
  if (decision.held_by) return tell(app, held_back_text(decision.why, *decision.held_by));

  // The time is on disk before the request goes: an exit or a crash never forgets a restart.
  std::vector<std::int64_t> before = settings.auto_restarts;
  if (MaybeMessage failed = keep_restart_time(
          settings, now.utc, [&](const Settings&) { return save_app_settings(app); })) {
    return tell(app, not_saved_text(decision.why, *failed));
  }
  // The worker gets the sender by value and the shared slot, and so never touches App.
  const NoticeSender notice = app.main_window->notice_sender();
  if (!start_restart_worker(BoxAccess{settings.router, std::move(password), app.tokens},
                            state.results, [notice] { notice.raise(); })) {
    return put_back_restart_times(app, std::move(before));  // tried again at a later check
  }
  // Set only once the worker has started: a request that could not start leaves nothing for later
  // checks to wait on.
  state.requesting = decision;
  state.requested_at = now;
  state.up_time_before = reading.up_time;
  state.restarts_before = std::move(before);
}

void handle_restart_attempt(App& app) {
  std::optional<RestartAttempt> attempt = app.auto_restart.results->take();
  auto& state = app.auto_restart;
  // take() may find nothing, and an attempt without a request under way has no decision to apply
  // to.
  if (!attempt || !state.requesting) return;
  const RestartDecision decision = std::move(*state.requesting);
  state.requesting.reset();
  // Noted whether or not the box was reached, and with the time of the request, not of this
  // answer. Only the stored restart times are put back below.
  note_restart_request(state.memory, app.watch.settings, decision, state.requested_at);
  if (decision.cause == RestartCause::internet_out)
    note_offline_restart_request(state.offline_memory);
  if (!attempt->reached()) {
    // Not sent: it does not count against the guards.
    put_back_restart_times(app, std::move(state.restarts_before));
    if (attempt->fate == RestartFate::unreachable)
      return tell(app, unreachable_text(decision.why, attempt->message));
    // A locked sign-in sets both flags; the next check passes them on in its RestartSituation.
    if (attempt->message == kSignInLocked) app.watch.sign_in_locked = true;
    if (attempt->message == kPasswordRefused || attempt->message == kSignInLocked)
      app.watch.sign_in_refused = true;
    return tell(app, restart_failed_text(decision.why, attempt->message));
  }
  app.tokens->drop();  // a restarted box has forgotten every sign-in
  // Counts from the sending, not the decision: requested at tick 1000 with sent_after 4 gives
  // 1004, and the quiet time runs from 1004 too.
  const std::int64_t sent_at = state.requested_at.tick + attempt->sent_after;
  state.pending = PendingRestart{sent_at, state.up_time_before};
  state.quiet_if_not_restarted = attempt->fate == RestartFate::answered;
  state.quiet_until = sent_at + kRestartQuietSeconds;
  SetTimer(app.main_window->hwnd(), kRestartConfirmTimerId, state.confirm_every_ms, nullptr);
  if (attempt->fate == RestartFate::answered) return tell(app, answered_text(attempt->status));
  warn(app, restarted_text(decision.why), false);
}

// The check started here brings its reading to after_check_for_restart, which settles the pending
// restart. A timer message already queued when the timer was killed can still arrive, hence the
// test.
void on_restart_confirm_timer(App& app) {
  if (!app.auto_restart.pending) {
    KillTimer(app.main_window->hwnd(), kRestartConfirmTimerId);
    return;
  }
  start_check(app, CheckTrigger::timer);
}

bool auto_restart_under_way(const App& app) {
  return app.auto_restart.requesting || app.auto_restart.pending;
}

// Must run before the user's request goes out: it keeps the old times for user_restart_done and
// stores the new one, which later automatic decisions then take into account.
void keep_user_restart_time(App& app) {
  Settings& settings = app.watch.settings;
  app.box_request.restarts_before = settings.auto_restarts;
  add_auto_restart(settings, app.auto_restart.clock().utc);
  // The user's own restart is never held back: a file that cannot be written only says so.
  (void)save_app_settings(app);
}

// The exchange empties the kept times, so a second call changes nothing. A request that reached
// the box leaves its new time stored.
void user_restart_done(App& app, bool reached) {
  std::optional<std::vector<std::int64_t>> before =
      std::exchange(app.box_request.restarts_before, std::nullopt);
  if (!before || reached) return;
  put_back_restart_times(app, std::move(*before));
}

// daily_minute counts from midnight: 240 is 04:00. The moment comes from the same clock as the
// decisions, so both agree on what is already past.
void daily_time_set(App& app, int daily_minute) {
  note_daily_time_set(app.auto_restart.memory, app.auto_restart.clock(), daily_minute);
}

}  // namespace kestrin
