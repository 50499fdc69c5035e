#include "ui/box_settings_window.h"

#include "alerts/tray_icon.h"
#include "base/text.h"
#include "gateway/box_info.h"
#include "gateway/wifi.h"
#include "platform/wide_win.h"
#include "ui/app.h"
#include "ui/auto_restart_group.h"
#include "ui/password_window.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

using C = BoxControl;
using K = ControlKind;

constexpr int kRowWidth = 520;

// The radio objects of the Wi-Fi document, in the order of kRadioBoxes.
constexpr std::string_view kRadioMembers[] = {"2.4ghz", "5.0ghz", "6.0ghz"};
// The network's band members, in the order of kBandBoxes.
constexpr std::string_view kBandMembers[] = {"2.4ghzSsid", "5.0ghzSsid", "6.0ghzSsid"};
// They always show the selected network, and are off while no row is selected.
constexpr C kNetworkEditors[] = {C::name_box, C::password_box, C::hidden_box, C::band_24,
                                 C::band_5,   C::band_6,       C::all_bands};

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
    // Restarting the box by itself (auto_restart_group.cpp).
    {int(C::restart_label), K::label, "Restart the box by itself", 12, 670, kRowWidth, 20},
    {int(C::restart_daily), K::check_box, "Every &day at", 12, 694, 130, 24},
    {int(C::restart_time), K::text_box, "", 146, 693, 80, 26},
    {int(C::restart_lost), K::check_box, "When the &5G and 4G signal have been lost for", 12, 724,
     330, 24},
    {int(C::restart_minutes), K::text_box, "", 346, 723, 60, 26},
    {int(C::restart_minutes_label), K::label, "minutes", 412, 727, 120, 20},
    {int(C::restart_message), K::label, "", 12, 754, kRowWidth, 36},
    {int(C::status_label), K::label, "Stat&us:", 12, 798, kRowWidth, 20},
    {int(C::status_line), K::text_box, "", 12, 820, kRowWidth, 26, kReadOnly},
    {int(C::save), K::push_button, "Sa&ve Wi-Fi changes", 12, 860, 150, 30},
    {int(C::refresh), K::push_button, "&Refresh", 170, 860, 100, 30},
    {int(C::restart), K::push_button, "Restart the &box...", 278, 860, 150, 30},
    {int(C::close), K::push_button, "&Close", 436, 860, 96, 30},
};
static_assert(ids_match_rows(kRows));

constexpr WindowDesign kDesign{
    kBoxSettingsTitle,
    548,
    912,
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
    if (event.control == int(C::restart_time) || event.control == int(C::restart_minutes))
      on_auto_restart_changed(app);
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
    case C::restart_daily:
    case C::restart_lost:
      return on_auto_restart_changed(app);
    default:
      return;
  }
}

std::optional<LRESULT> own_message(App& app, UINT message, WPARAM wparam, LPARAM lparam) {
  // An edited network name shows in the list once the name box loses the focus. Closing the
  // dialog takes the focus away too; a hidden dialog keeps its list as it was.
  Window& dialog = *app.box_settings_window;
  if (message == WM_COMMAND && HIWORD(wparam) == EN_KILLFOCUS &&
      reinterpret_cast<HWND>(lparam) == dialog.control(C::name_box) && dialog.visible()) {
    fill_network_list(app, selected_row(dialog.control(C::network_list)));
  }
  return std::nullopt;
}

bool is_true(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  return member && member->is_true();
}

// A string member exactly as stored; the empty text for anything else.
std::string raw_text(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  return member && member->is_string() ? member->string() : std::string();
}

std::string joined_lines(const BoxInfo& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// What the network editors show for one network (or for none).
struct NetworkView {
  std::string name;
  std::string password;
  bool hidden = false;
  bool bands[3] = {false, false, false};
};

NetworkView view_of(const JsonValue& network) {
  NetworkView view;
  view.name = raw_text(network, "ssidName");
  view.password = raw_text(network, "wpaKey");
  // Only a broadcast flag that is the boolean true shows the network as not hidden.
  view.hidden = !is_true(network, "isBroadcastEnabled");
  for (std::size_t i = 0; i < std::size(kBandMembers); ++i)
    view.bands[i] = is_true(network, kBandMembers[i]);
  return view;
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
  fill_auto_restart_group(app);
  dialog.show();
  bring_to_front(dialog.hwnd());
  read_box_settings(app);
  dialog.focus(C::info_text);
}

void read_box_settings(App& app) {
  Window& dialog = *app.box_settings_window;
  set_box_status(app, "Reading your box's settings...");
  const Result<BoxSignIn> signed_in = sign_in_for_box(app);
  if (!signed_in) return set_box_status(app, signed_in.message());
  dialog.set_text(C::info_text, joined_lines(read_box_info(*signed_in)));
  Result<WifiSettings> document = read_wifi_settings(*signed_in);
  // A failed read leaves the document, the radios, the list and the editors as they were.
  if (!document) return set_box_status(app, document.message());
  for (std::size_t i = 0; i < std::size(kRadioBoxes); ++i) {
    const JsonValue* radio = document->get(kRadioMembers[i]);
    dialog.set_checked(kRadioBoxes[i], radio && is_true(*radio, "isRadioEnabled"));
  }
  app.wifi_doc = std::move(document).value();
  app.wifi_changed = false;
  fill_network_list(app, 0);
  set_box_status(app, fill("Read at {}. Nothing changed yet.", {clock_text()}));
}

void fill_network_list(App& app, std::optional<int> select) {
  std::vector<std::string> rows;
  if (app.wifi_doc) {
    if (const JsonValue::Array* networks = networks_of(*app.wifi_doc))
      rows = network_rows(*networks);
  }
  HWND list = app.box_settings_window->control(C::network_list);
  set_list_rows(list, rows);
  const bool valid = select && *select >= 0 && static_cast<std::size_t>(*select) < rows.size();
  select_row(list, valid ? select : std::nullopt);
  on_network_selected(app);
}

JsonValue* selected_network(App& app) {
  const std::optional<int> row = selected_row(app.box_settings_window->control(C::network_list));
  if (!row || !app.wifi_doc) return nullptr;
  JsonValue::Array* networks = networks_of(*app.wifi_doc);
  if (!networks || static_cast<std::size_t>(*row) >= networks->size()) return nullptr;
  return &(*networks)[static_cast<std::size_t>(*row)];
}

void on_network_selected(App& app) {
  Window& dialog = *app.box_settings_window;
  // Copied out first: writing the boxes raises their text changes.
  NetworkView view;
  if (const JsonValue* network = selected_network(app)) view = view_of(*network);
  const bool row_selected = selected_row(dialog.control(C::network_list)).has_value();
  for (C editor : kNetworkEditors) dialog.enable(editor, row_selected);

  app.filling_wifi = true;
  dialog.set_text(C::name_box, view.name);
  dialog.set_text(C::password_box, view.password);
  app.filling_wifi = false;

  dialog.set_checked(C::hidden_box, view.hidden);
  bool all = true;
  for (std::size_t i = 0; i < std::size(kBandBoxes); ++i) {
    dialog.set_checked(kBandBoxes[i], view.bands[i]);
    all = all && view.bands[i];
  }
  dialog.set_checked(C::all_bands, all);
}

void refresh_box_settings(App& app) {
  if (app.wifi_changed &&
      !ask_yes_no(
          app, "Your Wi-Fi changes aren't saved. Read the box's settings again and drop them?")) {
    return;
  }
  read_box_settings(app);
}

void on_restart_clicked(App& app) {
  if (!ask_yes_no(app,
                  "Restart your T-Mobile box?\n\nYour internet and Wi-Fi will be off for a few "
                  "minutes while it starts again.")) {
    return;
  }
  set_box_status(app, "Asking your box to restart...");
  const Result<BoxSignIn> signed_in = sign_in_for_box(app);
  if (!signed_in) return set_box_status(app, signed_in.message());
  if (MaybeMessage refused = restart_box(*signed_in)) {
    return set_box_status(app, *refused);
  }
  set_box_status(
      app, fill("At {}, your box started restarting. It takes a few minutes.", {clock_text()}));
}

void close_box_settings(App& app) {
  if (app.wifi_changed &&
      !ask_yes_no(app, "Your Wi-Fi changes aren't saved. Close without saving them?")) {
    return;
  }
  app.wifi_changed = false;
  app.wifi_doc.reset();
  // With the document gone, emptying the box edits nothing.
  Window& dialog = *app.box_settings_window;
  dialog.set_text(C::password_box, "");
  dialog.hide();
}

bool ask_yes_no(App& app, const std::string& question) {
  return MessageBoxW(app.box_settings_window->hwnd(), to_wide(question).c_str(),
                     to_wide(kBoxSettingsTitle).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void set_box_status(App& app, std::string_view text) {
  HWND status = app.box_settings_window->control(C::status_line);
  Window::set_window_text(status, text);
  // Painted now: the exchanges that often follow keep the thread from painting for a while.
  UpdateWindow(status);
}

}  // namespace kestrin
