#pragma once
// The handlers behind the main window's own controls: every change is taken over into the
// live settings at once and the settings file is written at once.

#include "base/result.h"

namespace kestrin {

struct App;

enum class SoundKind { bad, good };

void on_watch_clicked(App& app);    // "&Watch this device"
void on_name_changed(App& app);     // the name box
void on_numbers_changed(App& app);  // the threshold box and the period box
// The weak-signal check box and its two number boxes.
void on_weak_signal_changed(App& app);
void on_sound_paths_changed(App& app);  // the bad-sound and good-sound boxes
void on_pick_sound_clicked(App& app, SoundKind kind);
void on_play_sound_clicked(App& app, SoundKind kind);
void on_options_clicked(App& app);  // the five option check boxes

// Writes the settings file; a failure goes into the status line, and comes back as well
// for a caller that must not go on without the file.
MaybeMessage save_app_settings(App& app);

}  // namespace kestrin
