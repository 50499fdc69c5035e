#pragma once
// Carrying out the automatic restarts of the box: after each check, the decision of
// autorestart/auto_restart.h; the restart request on a worker thread; its confirmation by
// the checks that follow; and the warnings.

#include <windows.h>

#include "gateway/signal.h"

namespace kestrin {

struct App;

// Before change detection sees a check's reading: during the restart itself a lost signal
// is expected and not told.
void quiet_restart_signal(App& app, SignalReading& reading);

// After a check was shown: confirms a pending restart, or decides whether to restart now
// (the reading as the box gave it, before quiet_restart_signal).
void after_check_for_restart(App& app, const SignalReading& reading);

// kAutoRestartDoneMessage: the request's worker has finished (LPARAM: its RestartAttempt).
void on_restart_request_done(App& app, LPARAM attempt);

// kRestartConfirmTimerId: a check while a restart waits for its confirmation.
void on_restart_confirm_timer(App& app);

}  // namespace kestrin
