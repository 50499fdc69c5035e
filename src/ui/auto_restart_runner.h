#pragma once
// Carrying out the automatic restarts of the box: after each check, the decision of
// autorestart/auto_restart.h; the restart request on a worker thread; its confirmation by
// the checks that follow; and the warnings. The restart times, the program's and the
// user's, are kept in the settings file before each request goes.

#include "gateway/signal.h"
#include "internet/internet_rules.h"

namespace kestrin {

struct App;

// Before change detection sees a check's reading: during the restart itself a lost signal
// is expected and not told.
void quiet_restart_signal(App& app, SignalReading& reading);

// After a check was shown: confirms a pending restart, or decides whether to restart now
// (the reading as the box gave it, before quiet_restart_signal, and what the internet check's
// probes said).
void after_check_for_restart(App& app, const SignalReading& reading, InternetState internet);

// The main window's notice: takes the request's attempt out of its slot, if one is there.
void handle_restart_attempt(App& app);

// kRestartConfirmTimerId: a check while a restart waits for its confirmation.
void on_restart_confirm_timer(App& app);

// Whether an automatic restart is being sent or confirmed (the dialog's restart waits).
bool auto_restart_under_way(const App& app);

// The user's restart from the box settings dialog counts against the automatic restarts'
// guards: its time is kept before it goes, and put back out when it never got to the box.
void keep_user_restart_time(App& app);
void user_restart_done(App& app, bool reached);

// The daily time was set or changed in the dialog: it counts from its next occurrence.
void daily_time_set(App& app, int daily_minute);

}  // namespace kestrin
