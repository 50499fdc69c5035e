#pragma once
// What the notification-area icon reports, its menu, and ending the program.

#include <windows.h>

namespace kestrin {

struct App;

// The icon's message to the main window (version 4: the event in the low 16 bits of
// lparam, the anchor point in wparam).
void on_tray_message(App& app, WPARAM wparam, LPARAM lparam);

// Removes the icon and ends the message loop. Nothing is saved here and no window is
// closed first: the settings were saved at each change.
void exit_program(App& app);

}  // namespace kestrin
