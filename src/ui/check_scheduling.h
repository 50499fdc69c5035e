#pragma once
// Starting a check, taking its result, and the timer that starts one every so often.

namespace kestrin {

struct App;

// Who asks for a check. After the box refused the stored password, only the user's own
// requests sign in again (boxes lock their admin sign-in after repeated refusals); the
// timer's checks read the signal alone meanwhile.
enum class CheckTrigger {
  timer,         // every tick of timer 1
  start_up,      // once, when a password is stored
  check_now,     // the Check now button
  new_password,  // the password dialog stored a password
};

// Starts a check on a worker thread if it can: not without a stored router password (the
// status line then asks for one), and not while another check runs.
void start_check(App& app, CheckTrigger trigger);

// The check-finished notice: takes the result out of the slot and shows it.
void handle_check_result(App& app);

// (Re)starts the main window's timer with the `every` setting; the period starts afresh.
void arm_check_timer(App& app);

}  // namespace kestrin
