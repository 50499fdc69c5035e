#include "ui/main_window_handlers.h"

#include "ui/app.h"

namespace kestrin {

// Not built yet: these come with the main window's handlers.
void on_watch_clicked(App&) {}
void on_name_changed(App&) {}
void on_numbers_changed(App&) {}
void on_sound_paths_changed(App&) {}
void on_pick_sound_clicked(App&, SoundKind) {}
void on_play_sound_clicked(App&, SoundKind) {}
void on_options_clicked(App&) {}
void save_app_settings(App&) {}

}  // namespace kestrin
