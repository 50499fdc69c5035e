#include "ui/alert_window.h"

#include "alerts/alert_batch.h"
#include "alerts/notification_state.h"
#include "alerts/sound.h"
#include "alerts/tray_icon.h"
#include "ui/app.h"
#include "ui/com.h"

namespace kestrin {
namespace {

using C = AlertControl;
using K = ControlKind;

// One warning a line, wrapped; it scrolls once there are more than fit.
constexpr ControlRow kRows[] = {
    {int(C::message_label), K::label, "&Message:", 12, 10, 456, 20},
    {int(C::message_box), K::multi_line_text, "", 12, 32, 456, 150},
    {int(C::ok), K::push_button, "OK", 12, 192, 100, 30},
};
static_assert(ids_match_rows(kRows));

constexpr WindowDesign kDesign{
    kAlertWindowTitle,
    480,
    234,
    /*minimize_box*/ false,
    kRows,
    KeyboardRow{.escape_button = int(C::ok), .default_focus = int(C::message_box)},
};

// "OK" and the close box only hide the pop-up; its text stays for the next warning to
// replace or extend.
void route(App& app, const Event& event) {
  if (event.kind == EventKind::close_request || event.is(EventKind::click, C::ok)) {
    app.alert_window->hide();
  }
}

}  // namespace

const WindowDesign& alert_window_design() { return kDesign; }

std::unique_ptr<Window> build_alert_window(int dpi) { return Window::create(kDesign, dpi); }

void wire_alert_window(const std::shared_ptr<App>& app) {
  std::weak_ptr<App> weak = app;
  app->alert_window->set_event_handler([weak](const Event& event) {
    if (std::shared_ptr<App> locked = weak.lock()) route(*locked, event);
  });
}

void deliver_alerts(App& app, const std::vector<AlertEvent>& events) {
  const Settings settings = app.watch.settings;
  const std::string text = batch_text(events);
  const std::string lines = batch_lines(events);
  // A presentation, a full-screen game or quiet hours: no sound and no stolen focus; the
  // warning still waits in the pop-up, the status line and the history. The shell may answer
  // that question through COM, which must be started on the asking thread.
  (void)start_com();
  const DeliveryPlan plan = plan_delivery(settings.sound, settings.notification, settings.popup,
                                          user_notification_state(), ours_in_front());
  if (plan.sound) {
    const BatchSound sound = batch_sound(settings, events);
    if (MaybeMessage failed = play_sound(sound.file, sound.windows_sound)) {
      set_main_status(app, *failed);
    }
  }
  if (plan.balloon) {
    show_balloon(app.main_window->hwnd(), kTrayTip, text,
                 (plan.balloon_silent ? NIIF_NOSOUND : 0) |
                     (plan.balloon_waits ? NIIF_RESPECT_QUIET_TIME : 0));
  }
  if (plan.popup) {
    Window& popup = *app.alert_window;
    popup.set_text(C::message_box, popup_text(popup.visible(), popup.text(C::message_box), lines));
    if (show_politely(popup.hwnd(), plan.popup_manner == PopupManner::in_front)) {
      popup.focus(C::message_box);
    }
  }
}

}  // namespace kestrin
