#pragma once
// What the notification-area icon reports, its menu, what it shows after each check, and
// ending the program.

#include <windows.h>

#include <optional>

#include "gateway/signal.h"

namespace kestrin {

struct App;

// The icon's message to the main window (version 4: the event in the low 16 bits of
// lparam, the anchor point in wparam).
void on_tray_message(App& app, WPARAM wparam, LPARAM lparam);

// The main window's messages that concern the icon: "TaskbarCreated", the timer that adds
// it again, DPI and display changes. Nothing when the message is for the window itself
// too (it is then passed on).
std::optional<LRESULT> on_tray_window_message(App& app, UINT message, WPARAM wparam, LPARAM lparam);

// The icon and its tip after a check taken into the watch state: `signal` is that check's
// reading, `password_refused` whether the box refused the password.
void show_check_in_tray(App& app, const SignalReading& signal, bool password_refused);
// No router password is stored.
void show_no_password_in_tray(App& app);

// Removes the icon and ends the message loop. Nothing is saved here and no window is
// closed first: the settings were saved at each change.
void exit_program(App& app);

}  // namespace kestrin
