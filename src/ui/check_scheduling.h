#pragma once
// Starting a check, taking its result, and the timer that starts one every so often.

#include "watch/check_rules.h"

namespace kestrin {

struct App;

// Starts a check on a worker thread if it can: not without a stored router password (the
// status line then asks for one), and not while another check runs.
void start_check(App& app, CheckTrigger trigger);

// The check-finished notice: takes the result out of the slot and shows it.
void handle_check_result(App& app);

// Every worker's result still waiting in its slot (the check's, the automatic restart's,
// the box settings dialog's), taken and applied as its notice would have: a notice that
// could not be posted is made up for at the next timer tick.
void take_waiting_results(App& app);

// (Re)starts the main window's timer with the `every` setting; the period starts afresh.
void arm_check_timer(App& app);

}  // namespace kestrin
