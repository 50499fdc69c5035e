#pragma once
// The group "Restart the box by itself" of the box settings dialog: its three settings, taken
// over and saved at once, each refused with a message beside it when it does not read.

namespace kestrin {

struct App;
class Window;

// Names the group's text boxes for a screen reader (a check box before them names nothing).
void name_auto_restart_boxes(Window& dialog);

// Shows the settings in the group (when the dialog opens).
void fill_auto_restart_group(App& app);
// A check box of the group was clicked or one of its boxes changed.
void on_auto_restart_changed(App& app);
// The restart after an internet outage can only be chosen while the internet check is on;
// otherwise it is off and says why.
void show_offline_restart_use(App& app);

// Whether the box settings dialog is open, holds unsaved changes, or has an action under way
// (also one the closed dialog left running): no automatic restart while the user works on
// the box.
struct BoxSettingsUse {
  bool open = false;
  bool unsaved = false;
  bool busy = false;
};
BoxSettingsUse box_settings_use(const App& app);

}  // namespace kestrin
