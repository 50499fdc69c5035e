/*
 * Lays out the main window as a table of controls, fills it from the settings and passes what the
 * user does on to the handlers. build_main_window comes first, and wire_main_window can run only
 * once its window is stored in the App. From then on a window message meets own_message first,
 * which answers timers, the tray icon and the program's own messages; clicks, edits and selections
 * reach route as events. route keeps no state: it picks a handler by control and kind of event,
 * and the handler reads the boxes again and changes the settings held in the App.
 */
#include "ui/main_window.h"

#include <array>

#include "alerts/tray_icon.h"
#include "base/text.h"
#include "internet/internet_settings.h"
#include "ui/app.h"
#include "ui/auto_restart_runner.h"
#include "ui/box_settings_window.h"
#include "ui/check_scheduling.h"
#include "ui/device_list.h"
#include "ui/history_window.h"
#include "ui/main_window_handlers.h"
#include "ui/password_window.h"
#include "ui/tray.h"

namespace kestrin {
namespace {

using C = MainControl;
using K = ControlKind;

// Two columns, so that the window fits a laptop's screen at 150 %: the device list and the
// device's settings on the left, the warnings and options on the right.
constexpr int kLeft = 12;
constexpr int kLeftWidth = 400;
// The left column ends at 12 + 400 = 412, so 424 leaves a gap of 12 between the columns, the same
// as the margin at the window's edges.
constexpr int kRight = 424;
constexpr int kRightWidth = 420;
constexpr int kFullWidth = kRight + kRightWidth - kLeft;
constexpr int kNumberWidth = 120;
// Chosen so that a sound row fills the right column exactly: 218 for the box, 6, 110 for the pick
// button, 6 and 80 for the play button make 420. A change to one of these widths has to be taken
// from another.
constexpr int kSoundBoxWidth = 218;
constexpr int kPickX = kRight + kSoundBoxWidth + 6;
constexpr int kPlayX = kPickX + 116;
constexpr int kButtonsY = 562;
constexpr int kWeakX = kRight + 18;
// The message starts 6 past the "minutes" label, which ends at kWeakX + 172 + 64. That is x = 684,
// which leaves 160 up to the column's right edge at 844; longer reasons wrap within the row's
// height of 54.
constexpr int kWeakMessageX = kWeakX + 242;

// Each row gives id, kind, text, x, y, width and height. The letter after an & is the control's
// access key, and no letter is used twice in this window, so a new text needs a free one. A
// label's key moves the focus to the control that follows it, which is why a label with a key
// stands directly before its box.
constexpr ControlRow kRows[] = {
    {int(C::devices_label), K::label, "&Devices on your Wi-Fi:", kLeft, 10, kLeftWidth, 20},
    {int(C::device_list), K::list_box, "", kLeft, 32, kLeftWidth, 226},
    {int(C::watch_box), K::check_box, "&Watch this device", kLeft, 266, kLeftWidth, 24},
    {int(C::name_label), K::label, "&Name for this device:", kLeft, 298, kLeftWidth, 20},
    {int(C::name_box), K::text_box, "", kLeft, 320, kLeftWidth, 26},
    {int(C::threshold_label), K::label,
     "Warn me when the signal is weaker &than (such as -70):", kLeft, 356, kLeftWidth, 20},
    {int(C::threshold_box), K::text_box, "", kLeft, 378, kNumberWidth, 26},
    {int(C::period_label), K::label, "Check &every this many seconds:", kLeft, 414, kLeftWidth, 20},
    {int(C::period_box), K::text_box, "", kLeft, 436, kNumberWidth, 26},
    {int(C::gone_box), K::check_box, "Warn me when a watched device drops &off the Wi-Fi", kRight,
     10, kRightWidth, 24},
    {int(C::internet_box), K::check_box, "Warn me when the &internet is out", kRight, 38,
     kRightWidth, 24},
    // The two figures on a row of their own, indented under their check box, with a refused
    // figure's reason beside them.
    {int(C::weak_box), K::check_box, "Warn me when the signal stays &below", kRight, 64,
     kRightWidth, 24},
    {int(C::weak_bars_box), K::text_box, "", kWeakX, 92, 40, 26},
    {int(C::weak_bars_label), K::label, "bars for", kWeakX + 46, 96, 64, 20},
    {int(C::weak_minutes_box), K::text_box, "", kWeakX + 114, 92, 52, 26},
    {int(C::weak_minutes_label), K::label, "minutes", kWeakX + 172, 96, 64, 20},
    {int(C::weak_message), K::label, "", kWeakMessageX, 92, kRight + kRightWidth - kWeakMessageX,
     54},
    {int(C::sound_box), K::check_box, "P&lay a sound", kRight, 150, kRightWidth, 24},
    {int(C::bad_sound_label), K::label,
     "Sound when a de&vice gets bad (empty for the Windows sound):", kRight, 178, kRightWidth, 20},
    {int(C::bad_sound_box), K::text_box, "", kRight, 200, kSoundBoxWidth, 26},
    {int(C::pick_bad_sound), K::push_button, "Pick a sound...", kPickX, 198, 110, 30},
    {int(C::play_bad_sound), K::push_button, "Play it", kPlayX, 198, 80, 30},
    {int(C::good_sound_label), K::label,
     "Sound when it's &good again (empty for the Windows sound):", kRight, 236, kRightWidth, 20},
    {int(C::good_sound_box), K::text_box, "", kRight, 258, kSoundBoxWidth, 26},
    {int(C::pick_good_sound), K::push_button, "Pick a sound...", kPickX, 256, 110, 30},
    {int(C::play_good_sound), K::push_button, "Play it", kPlayX, 256, 80, 30},
    {int(C::popup_box), K::check_box, "Show a &pop-up window", kRight, 296, kRightWidth, 24},
    {int(C::notification_box), K::check_box, "Show a Windows noti&fication", kRight, 322,
     kRightWidth, 24},
    {int(C::start_with_windows_box), K::check_box, "Sta&rt when Windows starts", kRight, 348,
     kRightWidth, 24},
    {int(C::history_box), K::check_box, "&Keep a signal history", kRight, 374, kRightWidth, 24},
    // Three lines of status before it scrolls.
    {int(C::status_label), K::label, "Stat&us:", kLeft, 474, kFullWidth, 20},
    {int(C::status_line), K::multi_line_text, "", kLeft, 496, kFullWidth, 54},
    {int(C::check_now), K::push_button, "&Check now", kLeft, kButtonsY, 110, 30},
    {int(C::router_password), K::push_button, "Router p&assword...", 130, kButtonsY, 150, 30},
    {int(C::box_settings), K::push_button, "Box &settings...", 288, kButtonsY, 130, 30},
    {int(C::history_button), K::push_button, "Signal histor&y...", 426, kButtonsY, 140, 30},
    {int(C::hide), K::push_button, "&Hide", kRight + kRightWidth - 200, kButtonsY, 96, 30},
    {int(C::exit), K::push_button, "E&xit", kRight + kRightWidth - 96, kButtonsY, 96, 30},
};
// The rows follow the order in which MainControl declares its values, from devices_label at 0 to
// exit at 37. A new control goes into the same place in both lists.
static_assert(ids_match_rows(kRows));

// The size follows from the layout: 844 + 12 = 856 wide and 562 + 30 + 12 = 604 high. Escape
// presses the Hide button, so it puts the window away without ending the program.
constexpr WindowDesign kDesign{
    kMainWindowTitle,
    kRight + kRightWidth + 12,
    kButtonsY + 30 + 12,
    /*minimize_box*/ true,
    kRows,
    KeyboardRow{.escape_button = int(C::hide), .default_focus = int(C::device_list)},
    kOpenBoxSettingsMessage,
};

void route(App& app, const Event& event) {
  // Closing the window only hides it, so checks go on from the tray; among the controls it is the
  // Exit button that ends the program.
  if (event.kind == EventKind::close_request) return app.main_window->hide();
  // One notice for both of the main window's workers: each slot is looked at.
  if (event.kind == EventKind::notice) {
    handle_check_result(app);
    return handle_restart_attempt(app);
  }
  // Each case tests the kind of event too, since one control can report several. Controls without
  // a case, such as the labels and the status lines, end in default and do nothing.
  switch (static_cast<C>(event.control)) {
    case C::watch_box:
      if (event.kind == EventKind::click) on_watch_clicked(app);
      break;
    case C::gone_box:
    case C::internet_box:
    case C::sound_box:
    case C::popup_box:
    case C::notification_box:
    case C::start_with_windows_box:
    case C::history_box:
      // One handler serves all seven boxes and reads every one of them again, whichever was
      // clicked. A new option box needs a case here as well as a line in on_options_clicked.
      if (event.kind == EventKind::click) on_options_clicked(app);
      break;
    case C::history_button:
      if (event.kind == EventKind::click) open_history_window(app);
      break;
    case C::pick_bad_sound:
      if (event.kind == EventKind::click) on_pick_sound_clicked(app, SoundKind::bad);
      break;
    case C::pick_good_sound:
      if (event.kind == EventKind::click) on_pick_sound_clicked(app, SoundKind::good);
      break;
    case C::play_bad_sound:
      if (event.kind == EventKind::click) on_play_sound_clicked(app, SoundKind::bad);
      break;
    case C::play_good_sound:
      if (event.kind == EventKind::click) on_play_sound_clicked(app, SoundKind::good);
      break;
    case C::check_now:
      if (event.kind == EventKind::click) {
        // Written before the check starts, so that it can't replace a message that start_check
        // itself may put in the status line.
        set_main_status(app, kCheckingText);
        start_check(app, CheckTrigger::check_now);
      }
      break;
    case C::router_password:
      if (event.kind == EventKind::click) open_password_dialog(app);
      break;
    case C::hide:
      if (event.kind == EventKind::click) app.main_window->hide();
      break;
    case C::exit:
      if (event.kind == EventKind::click) exit_program(app);
      break;
    case C::box_settings:
      if (event.kind == EventKind::click) open_box_settings(app);
      break;
    case C::name_box:
      // A set_text by the program raises text_change as well, so filling the box for another
      // device also ends up here; on_name_changed tells the two apart by app.filling_name.
      if (event.kind == EventKind::text_change) on_name_changed(app);
      break;
    case C::weak_box:
      // The tick and both figures go through one handler because they are stored as a pair:
      // unticking clears both settings while the boxes keep their figures, and ticking again takes
      // the figures from the boxes.
      if (event.kind == EventKind::click) on_weak_signal_changed(app);
      break;
    case C::weak_bars_box:
    case C::weak_minutes_box:
      if (event.kind == EventKind::text_change) on_weak_signal_changed(app);
      break;
    case C::threshold_box:
    case C::period_box:
      if (event.kind == EventKind::text_change) on_numbers_changed(app);
      break;
    case C::bad_sound_box:
    case C::good_sound_box:
      if (event.kind == EventKind::text_change) on_sound_paths_changed(app);
      break;
    case C::device_list:
      if (event.kind == EventKind::selection_change) on_device_selected(app);
      break;
    default:
      break;
  }
}

// Messages the main window handles itself, ahead of the toolkit. Nothing means passed on.
std::optional<LRESULT> own_message(App& app, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // A name typed in the name box shows in the list once the box loses the focus.
      if (HIWORD(wparam) == EN_KILLFOCUS &&
          reinterpret_cast<HWND>(lparam) == app.main_window->control(C::name_box)) {
        // on_name_changed stores the name at every keystroke but leaves the list alone, so the
        // list catches up here.
        refresh_device_list(app);
      }
      // Passed on even after the refresh: WM_COMMAND also carries the clicks and edits that the
      // toolkit has to see for route to get its events.
      return std::nullopt;
    case WM_TIMER:
      // Any other timer is the tray icon's retry timer.
      if (wparam != kRestartConfirmTimerId && wparam != kCheckTimerId) break;
      // A result whose notice could not be posted waits in its slot: taken now, so that no
      // check or action stays running for good.
      take_waiting_results(app);
      if (wparam == kRestartConfirmTimerId) {
        on_restart_confirm_timer(app);
      } else {
        start_check(app, CheckTrigger::timer);
      }
      return 0;
    case kTrayMessage:
      on_tray_message(app, wparam, lparam);
      return 0;
    case kShowYourselfMessage:
      show_main_window(app);
      return 0;
    case kOpenBoxSettingsMessage:
      open_box_settings(app);
      return 0;
    default:
      break;
  }
  // Reached by other timers and by messages without a case. "TaskbarCreated" is among them:
  // Windows assigns its number at run time, so it can't be a case label.
  return on_tray_window_message(app, message, wparam, lparam);
}

}  // namespace

const WindowDesign& main_window_design() { return kDesign; }

// No event handler is installed yet, so filling the boxes runs none of the change handlers and
// saves nothing.
std::unique_ptr<Window> build_main_window(const Settings& settings, int dpi) {
  std::unique_ptr<Window> window = Window::create(kDesign, dpi);
  if (!window) return nullptr;
  window->set_text(C::bad_sound_box, settings.sound_bad);
  window->set_text(C::good_sound_box, settings.sound_good);
  window->set_text(C::threshold_box, decimal(settings.weaker_than));
  window->set_text(C::period_box, decimal(settings.every));
  window->set_checked(C::gone_box, settings.warn_gone);
  window->set_checked(C::internet_box, settings.internet_check);
  // Off, the boxes offer the usual figures for when it is turned on. The figures go in before
  // the tick, so that no half-written pair is ever read back as a refusal.
  window->set_text(C::weak_bars_box,
                   decimal(settings.weak_signal_bars.value_or(kDefaultWeakSignalBars)));
  window->set_text(C::weak_minutes_box,
                   decimal(settings.weak_signal_minutes.value_or(kDefaultWeakSignalMinutes)));
  // Ticked only when both figures are set; a lone one shows as off. The test is whether a figure
  // is there, not its value.
  window->set_checked(C::weak_box, settings.weak_signal_bars && settings.weak_signal_minutes);
  window->set_checked(C::sound_box, settings.sound);
  window->set_checked(C::popup_box, settings.popup);
  window->set_checked(C::notification_box, settings.notification);
  window->set_checked(C::start_with_windows_box, settings.start_with_windows);
  window->set_checked(C::history_box, settings.history);
  return window;
}

void wire_main_window(const std::shared_ptr<App>& app) {
  // The App owns the window and the window owns these two lambdas. Holding a shared_ptr in them
  // would close a circle, and the App would never be freed.
  std::weak_ptr<App> weak = app;
  app->main_window->set_event_handler([weak](const Event& event) {
    // The locked pointer keeps the App alive until the handler returns; once the App is gone,
    // events are dropped.
    if (std::shared_ptr<App> locked = weak.lock()) route(*locked, event);
  });
  app->main_window->set_message_hook(
      [weak](UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
        if (std::shared_ptr<App> locked = weak.lock())
          return own_message(*locked, message, wparam, lparam);
        return std::nullopt;
      });
}

}  // namespace kestrin
