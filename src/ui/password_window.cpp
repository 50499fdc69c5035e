/*
 * Asks the user for the router password, stores it and starts a check with it. The window is built
 * from the two tables, and its handler passes clicks to the three click functions, which work on
 * app.password_window; that window has to exist before it is wired or opened. Opening, cancelling
 * and a successful save each empty the password box, while a blank or failed save leaves the
 * dialog open.
 */
#include "ui/password_window.h"

#include "alerts/tray_icon.h"
#include "base/unicode.h"
#include "gateway/box_gate.h"
#include "gateway/sign_in.h"
#include "persist/password_store.h"
#include "platform/wide_win.h"
#include "ui/app.h"
#include "ui/check_scheduling.h"
#include "ui/main_window.h"
#include "ui/main_window_handlers.h"

namespace kestrin {
namespace {

using C = PasswordControl;
using K = ControlKind;

// Each row stands at the index of its id, because the window uses the id as an index into its
// controls: save is 4, the fifth row. A new control needs the same place here and in
// PasswordControl.
constexpr ControlRow kRows[] = {
    {int(C::password_label), K::label, "Your T-Mobile box's admin &password:", 12, 10, 416, 20},
    {int(C::password_box), K::text_box, "", 12, 32, 416, 26, kMasked},
    {int(C::show_password), K::check_box, "&Show the password", 12, 64, 416, 24},
    {int(C::explanation), K::label,
     "It is kept locked in Windows Credential Manager, for your Windows account only, and only "
     "ever goes "
     "to your T-Mobile box.",
     12, 92, 416, 40},
    {int(C::save), K::push_button, "Sa&ve", 12, 140, 100, 30},
    {int(C::cancel), K::push_button, "&Cancel", 120, 140, 100, 30},
};
static_assert(ids_match_rows(kRows));

constexpr WindowDesign kDesign{
    kPasswordDialogTitle,
    440,
    190,
    /*minimize_box*/ false,
    kRows,
    KeyboardRow{.escape_button = int(C::cancel),
                .default_focus = int(C::password_box),
                .enter_box = int(C::password_box),
                .enter_button = int(C::save)},
};

void route(App& app, const Event& event) {
  Window& dialog = *app.password_window;
  // The close box only hides the dialog; the typed text stays until it opens again.
  if (event.kind == EventKind::close_request) return dialog.hide();
  if (event.kind != EventKind::click) return;
  switch (static_cast<C>(event.control)) {
    case C::show_password:
      return on_show_password_clicked(app);
    case C::save:
      return on_save_password_clicked(app);
    case C::cancel:
      return on_cancel_password_clicked(app);
    default:
      return;
  }
}

}  // namespace

const WindowDesign& password_window_design() { return kDesign; }

std::unique_ptr<Window> build_password_window(int dpi) { return Window::create(kDesign, dpi); }

void wire_password_window(const std::shared_ptr<App>& app) {
  std::weak_ptr<App> weak = app;
  // Holds the App weakly: the handler is kept by the App's own window, so a shared pointer here
  // would keep the App alive. Events after the App is gone are dropped.
  app->password_window->set_event_handler([weak](const Event& event) {
    if (std::shared_ptr<App> locked = weak.lock()) route(*locked, event);
  });
}

void open_password_dialog(App& app) {
  Window& dialog = *app.password_window;
  dialog.set_text(C::password_box, "");
  dialog.show();
  bring_to_front(dialog.hwnd());
  dialog.focus(C::password_box);
}

void on_show_password_clicked(App& app) {
  Window& dialog = *app.password_window;
  // The check box has already changed when its click arrives, so ticked means show and takes the
  // mask off.
  dialog.set_masked(C::password_box, !dialog.checked(C::show_password));
  dialog.focus(C::password_box);
}

void on_save_password_clicked(App& app) {
  Window& dialog = *app.password_window;
  const SecretText typed = dialog.secret_text(C::password_box);
  if (is_blank(typed.view())) {
    dialog.focus(C::password_box);
    return;
  }
  // Comes before the other changes, so that after a failure the settings and the typed text are as
  // they were.
  if (MaybeMessage failure = store_router_password(typed.view())) {
    MessageBoxW(dialog.hwnd(), to_wide(*failure).c_str(), to_wide(kPasswordDialogTitle).c_str(),
                MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Typing the password again is how the user says a new box is theirs (also when it is
  // the same password).
  box_gate().accept_new_box();
  if (!app.watch.settings.box_id.empty()) {
    app.watch.settings.box_id.clear();
    save_app_settings(app);
  }
  // Hiding alone would keep the password in the box.
  dialog.set_text(C::password_box, "");
  dialog.hide();
  set_main_status(app, kCheckingText);
  show_main_window(app);
  app.main_window->focus(MainControl::device_list);
  start_check(app, CheckTrigger::new_password);
}

void on_cancel_password_clicked(App& app) {
  Window& dialog = *app.password_window;
  dialog.set_text(C::password_box, "");
  dialog.hide();
}

}  // namespace kestrin
