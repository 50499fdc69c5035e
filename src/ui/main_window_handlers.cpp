#include "ui/main_window_handlers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "alerts/sound.h"
#include "alerts/sound_choice.h"
#include "base/text.h"
#include "base/unicode.h"
#include "internet/internet_settings.h"
#include "persist/settings.h"
#include "persist/start_with_windows.h"
#include "ui/app.h"
#include "ui/check_scheduling.h"
#include "ui/device_list.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"

namespace kestrin {
namespace {

using C = MainControl;

constexpr FileFilter kSoundFilters[] = {
    {"Sound files (*.wav;*.mp3)", "*.wav;*.mp3"},
    {"All files (*.*)", "*.*"},
};
constexpr FileDialogDesign kPickSoundDialog{"Pick a sound", kSoundFilters};

// The controls of one sound, and the Windows sound that stands in for an empty setting.
struct SoundRow {
  C box;
  C pick;
  std::string_view windows_sound;
};

SoundRow row_of(SoundKind kind) {
  if (kind == SoundKind::bad) return {C::bad_sound_box, C::pick_bad_sound, kBadNewsSound};
  return {C::good_sound_box, C::pick_good_sound, kGoodNewsSound};
}

}  // namespace

void on_watch_clicked(App& app) {
  const std::optional<std::string> mac = selected_mac(app);
  if (!mac) return;
  const bool watch = app.main_window->checked(C::watch_box);
  {
    WatchState& state = app.watch;
    set_watched(state.settings, *mac, watch);
    // A newly watched device counts as good, so the next check warns if it is not; an
    // unwatched one is forgotten.
    if (watch) {
      state.device_states[*mac] = DeviceState::good;
    } else {
      state.device_states.erase(*mac);
    }
  }
  refresh_device_list(app);
  show_status(app);
  // After the status, so that a save's message is not replaced at once.
  save_app_settings(app);
}

void on_name_changed(App& app) {
  // The program's own write of another device's name changes no name.
  if (app.filling_name) return;
  const std::optional<std::string> mac = selected_mac(app);
  if (!mac) return;
  const std::string typed = app.main_window->text(C::name_box);
  // Trims the name; nothing left removes it, and the list shows the box's own name again.
  set_name(app.watch.settings, *mac, typed);
  save_app_settings(app);
}

void on_numbers_changed(App& app) {
  // Both boxes every time; a box its parser refuses (empty while being retyped, "5" on the
  // way to "50") leaves its setting alone, without a word.
  const std::optional<std::int32_t> threshold =
      parse_weaker_than(app.main_window->text(C::threshold_box));
  const std::optional<std::uint32_t> period = parse_every(app.main_window->text(C::period_box));
  std::uint32_t old_every = 0;
  {
    Settings& settings = app.watch.settings;
    if (threshold) settings.weaker_than = *threshold;
    old_every = settings.every;
    if (period) settings.every = *period;
  }
  if (!threshold && !period) return;
  save_app_settings(app);
  // Re-arming starts the period afresh, so only a real change of period does it.
  if (period && *period != old_every) arm_check_timer(app);
}

void on_weak_signal_changed(App& app) {
  Window& main = *app.main_window;
  const Result<std::uint32_t> bars = parse_weak_signal_bars(main.text(C::weak_bars_box));
  const Result<std::uint32_t> minutes = parse_weak_signal_minutes(main.text(C::weak_minutes_box));
  Settings& settings = app.watch.settings;
  const Settings before = settings;
  std::string message;
  if (!main.checked(C::weak_box)) {
    settings.weak_signal_bars.reset();
    settings.weak_signal_minutes.reset();
  } else if (bars && minutes) {
    settings.weak_signal_bars = *bars;
    settings.weak_signal_minutes = *minutes;
  } else {
    // A figure being retyped leaves the setting as it was; a refused one says why.
    message = !bars ? bars.message() : minutes.message();
  }
  main.set_text(C::weak_message, message);
  if (settings == before) return;
  (void)save_app_settings(app);
}

void on_sound_paths_changed(App& app) {
  const std::string bad = app.main_window->text(C::bad_sound_box);
  const std::string good = app.main_window->text(C::good_sound_box);
  {
    Settings& settings = app.watch.settings;
    settings.sound_bad = sound_path(bad);
    settings.sound_good = sound_path(good);
  }
  // The boxes keep what the user typed, quotes and all.
  save_app_settings(app);
}

void on_pick_sound_clicked(App& app, SoundKind kind) {
  const SoundRow row = row_of(kind);
  Window& main = *app.main_window;
  // Timer ticks and finished checks are handled while the dialog is open.
  const std::optional<std::string> picked = pick_file(main.hwnd(), kPickSoundDialog);
  if (!picked) {
    main.focus(row.pick);
    return;
  }
  // Setting the text runs the sound paths handler once already; once more keeps the
  // setting right should the box hold the same text as before.
  main.set_text(row.box, *picked);
  on_sound_paths_changed(app);
  main.focus(row.box);
}

void on_play_sound_clicked(App& app, SoundKind kind) {
  // The stored path, whatever the "Play a sound" option says.
  const Settings settings = app.watch.settings;
  const std::string& path = kind == SoundKind::bad ? settings.sound_bad : settings.sound_good;
  if (MaybeMessage message = play_sound(path, row_of(kind).windows_sound)) {
    set_main_status(app, *message);
  }
}

void on_options_clicked(App& app) {
  const Window& main = *app.main_window;
  bool start_changed = false;
  bool start_with_windows = false;
  {
    Settings& settings = app.watch.settings;
    settings.warn_gone = main.checked(C::gone_box);
    settings.internet_check = main.checked(C::internet_box);
    settings.sound = main.checked(C::sound_box);
    settings.popup = main.checked(C::popup_box);
    settings.notification = main.checked(C::notification_box);
    settings.history = main.checked(C::history_box);
    start_with_windows = main.checked(C::start_with_windows_box);
    start_changed = start_with_windows != settings.start_with_windows;
    settings.start_with_windows = start_with_windows;
  }
  if (start_changed) {
    // The setting keeps the user's choice even when the registry refuses it.
    if (MaybeMessage message = set_start_with_windows(start_with_windows)) {
      set_main_status(app, *message);
    }
  }
  save_app_settings(app);
}

MaybeMessage save_app_settings(App& app) {
  const Settings copy = app.watch.settings;
  // A file that could not be read at start may hold settings the program never saw: it is
  // written over only once a copy of it is kept, and the user hears of it once.
  std::optional<std::string> kept;
  if (app.settings_unreadable) {
    if (MaybeMessage failed = keep_unreadable_settings(app.settings_path)) {
      set_main_status(
          app,
          fill(
              "Your settings file couldn't be read or copied ({}), so Kestrin didn't save over it.",
              {*failed}));
      return failed;
    }
    app.settings_unreadable = false;
    kept =
        "Your settings file couldn't be read, so Kestrin kept it as \"Kestrin settings.txt.bad\" "
        "and saved "
        "your settings anew.";
  }
  // The change stays in memory; the next change writes the whole file again.
  if (MaybeMessage message = save_settings(copy, app.settings_path)) {
    set_main_status(app, *message);
    return message;
  }
  if (kept) set_main_status(app, *kept);
  return std::nullopt;
}

}  // namespace kestrin
