#include "ui/box_settings_window.h"

#include "alerts/tray_icon.h"
#include "ui/app.h"
#include "platform/wide_win.h"

namespace kestrin {
namespace {

using C = BoxControl;
using K = ControlKind;

constexpr int kRowWidth = 520;

constexpr ControlRow kRows[] = {
    {int(C::info_label), K::label, "Box &information:", 12, 10, kRowWidth, 20},
    {int(C::info_text), K::multi_line_text, "", 12, 32, kRowWidth, 150},
    {int(C::radio_24), K::check_box, "&2.4 GHz Wi-Fi radio on", 12, 190, kRowWidth, 24},
    {int(C::radio_5), K::check_box, "&5 GHz Wi-Fi radio on", 12, 216, kRowWidth, 24},
    {int(C::radio_6), K::check_box, "&6 GHz Wi-Fi radio on", 12, 242, kRowWidth, 24},
    {int(C::networks_label), K::label, "Wi-Fi &networks:", 12, 276, kRowWidth, 20},
    {int(C::network_list), K::list_box, "", 12, 298, kRowWidth, 90},
    {int(C::name_label), K::label, "Network na&me:", 12, 396, kRowWidth, 20},
    {int(C::name_box), K::text_box, "", 12, 418, kRowWidth, 26},
    {int(C::password_label), K::label, "Network pass&word:", 12, 452, kRowWidth, 20},
    {int(C::password_box), K::text_box, "", 12, 474, kRowWidth, 26, kMasked},
    {int(C::show_password), K::check_box, "S&how the password", 12, 506, kRowWidth, 24},
    {int(C::hidden_box), K::check_box, "Hi&dden (not shown in lists of Wi-Fi networks)", 12, 532,
     kRowWidth, 24},
    {int(C::band_24), K::check_box, "Networ&k on 2.4 GHz", 12, 558, kRowWidth, 24},
    {int(C::band_5), K::check_box, "N&etwork on 5 GHz", 12, 584, kRowWidth, 24},
    {int(C::band_6), K::check_box, "Network on 6 GH&z", 12, 610, kRowWidth, 24},
    {int(C::all_bands), K::check_box, "Network on &all bands", 12, 636, kRowWidth, 24},
    {int(C::status_label), K::label, "Stat&us:", 12, 670, kRowWidth, 20},
    {int(C::status_line), K::text_box, "", 12, 692, kRowWidth, 26, kReadOnly},
    {int(C::save), K::push_button, "Sa&ve Wi-Fi changes", 12, 732, 150, 30},
    {int(C::refresh), K::push_button, "&Refresh", 170, 732, 100, 30},
    {int(C::restart), K::push_button, "Restart the &box...", 278, 732, 150, 30},
    {int(C::close), K::push_button, "&Close", 436, 732, 96, 30},
};
static_assert(ids_match_rows(kRows));

constexpr WindowDesign kDesign{
    kBoxSettingsTitle,
    548,
    784,
    /*minimize_box*/ true,
    kRows,
    KeyboardRow{.escape_button = int(C::close), .default_focus = int(C::info_text)},
};

void route(App& app, const Event& event) {
  // The close box does what "Close" does, which may keep the dialog open.
  if (event.kind == EventKind::close_request) return close_box_settings(app);
  if (event.kind == EventKind::selection_change && event.control == int(C::network_list)) {
    return on_network_selected(app);
  }
  if (event.kind == EventKind::text_change) {
    if (event.control == int(C::name_box) || event.control == int(C::password_box))
      apply_network_edits(app);
    return;
  }
  if (event.kind != EventKind::click) return;
  switch (static_cast<C>(event.control)) {
    case C::radio_24:
    case C::radio_5:
    case C::radio_6:
      return on_radio_clicked(app);
    case C::hidden_box:
      return apply_network_edits(app);
    case C::band_24:
    case C::band_5:
    case C::band_6:
      return on_band_clicked(app);
    case C::all_bands:
      return on_all_bands_clicked(app);
    case C::show_password:
      return on_show_network_password_clicked(app);
    case C::save:
      return save_wifi_changes(app);
    case C::refresh:
      return refresh_box_settings(app);
    case C::restart:
      return on_restart_clicked(app);
    case C::close:
      return close_box_settings(app);
    default:
      return;
  }
}

std::optional<LRESULT> own_message(App& app, UINT message, WPARAM wparam, LPARAM lparam) {
  // An edited network name shows in the list once the name box loses the focus.
  if (message == WM_COMMAND && HIWORD(wparam) == EN_KILLFOCUS &&
      reinterpret_cast<HWND>(lparam) == app.box_settings_window->control(C::name_box)) {
    fill_network_list(app, selected_row(app.box_settings_window->control(C::network_list)));
  }
  return std::nullopt;
}

}  // namespace

const WindowDesign& box_settings_window_design() { return kDesign; }

std::unique_ptr<Window> build_box_settings_window(int dpi) { return Window::create(kDesign, dpi); }

void wire_box_settings_window(const std::shared_ptr<App>& app) {
  std::weak_ptr<App> weak = app;
  app->box_settings_window->set_event_handler([weak](const Event& event) {
    if (std::shared_ptr<App> locked = weak.lock()) route(*locked, event);
  });
  app->box_settings_window->set_message_hook(
      [weak](UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
        if (std::shared_ptr<App> locked = weak.lock())
          return own_message(*locked, message, wparam, lparam);
        return std::nullopt;
      });
}

void open_box_settings(App& app) {
  Window& dialog = *app.box_settings_window;
  dialog.show();
  bring_to_front(dialog.hwnd());
  read_box_settings(app);
  dialog.focus(C::info_text);
}

bool ask_yes_no(App& app, const std::string& question) {
  return MessageBoxW(app.box_settings_window->hwnd(), to_wide(question).c_str(),
                     to_wide(kBoxSettingsTitle).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void on_show_network_password_clicked(App& app) {
  Window& dialog = *app.box_settings_window;
  dialog.set_masked(C::password_box, !dialog.checked(C::show_password));
  dialog.focus(C::password_box);
}

// Not built yet: closing without asking, until the dialog holds a document to ask about.
void close_box_settings(App& app) { app.box_settings_window->hide(); }

// Not built yet; these come with reading and editing the box's Wi-Fi settings.
void read_box_settings(App&) {}
void fill_network_list(App&, std::optional<int>) {}
void on_network_selected(App&) {}
void refresh_box_settings(App&) {}
void on_restart_clicked(App&) {}
void apply_network_edits(App&) {}
void on_band_clicked(App&) {}
void on_all_bands_clicked(App&) {}
void on_radio_clicked(App&) {}
void save_wifi_changes(App&) {}

}  // namespace kestrin
