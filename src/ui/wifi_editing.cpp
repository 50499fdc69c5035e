// The box settings dialog's Wi-Fi editing: every edit goes at once into the App's copy of
// the box's Wi-Fi document, and the whole document goes back to the box, on the dialog's
// worker, only after its checks pass and the user says Yes.

#include "base/secret_text.h"
#include "base/text.h"
#include "gateway/secret_json.h"
#include "gateway/wifi.h"
#include "ui/app.h"
#include "ui/box_settings_window.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

using C = BoxControl;

constexpr char kChanged[] =
    "Changed, not saved yet. Choose Save Wi-Fi changes to send them to your box.";

}  // namespace

void apply_network_edits(App& app) {
  // The program's own writes to the name and password boxes are no edits, and nothing is
  // edited while an action runs (a save would then clear edits it never sent).
  if (app.filling_wifi || box_action_running(app)) return;
  Window& dialog = *app.box_settings_window;
  // The name and password exactly as typed, blanks included.
  const std::string name = dialog.text(C::name_box);
  const std::string password = dialog.text(C::password_box);
  const bool hidden = dialog.checked(C::hidden_box);
  bool bands[3];
  for (std::size_t i = 0; i < std::size(kBandBoxes); ++i) bands[i] = dialog.checked(kBandBoxes[i]);

  JsonValue* network = selected_network(app);
  if (!network) return;
  store_network(*network, name, password, hidden, bands[0], bands[1], bands[2]);
  app.wifi_changed = true;
  set_box_status(app, kChanged);
}

void on_band_clicked(App& app) {
  apply_network_edits(app);
  // The row and the all-bands box follow the bands.
  fill_network_list(app, selected_row(app.box_settings_window->control(C::network_list)));
}

void on_all_bands_clicked(App& app) {
  Window& dialog = *app.box_settings_window;
  const bool all = dialog.checked(C::all_bands);
  for (C band : kBandBoxes) dialog.set_checked(band, all);
  on_band_clicked(app);
  if (!dialog.checked(C::all_bands)) {
    set_box_status(
        app, "No bands are checked now. Check the ones this network should be on, then Save.");
  }
}

void on_radio_clicked(App& app) {
  // Before a successful read the radio boxes only change their own look.
  if (!app.wifi_doc || box_action_running(app)) return;
  Window& dialog = *app.box_settings_window;
  set_radios(*app.wifi_doc, dialog.checked(C::radio_24), dialog.checked(C::radio_5),
             dialog.checked(C::radio_6));
  app.wifi_changed = true;
  set_box_status(app, kChanged);
}

void on_show_network_password_clicked(App& app) {
  Window& dialog = *app.box_settings_window;
  dialog.set_masked(C::password_box, !dialog.checked(C::show_password));
  dialog.focus(C::password_box);
}

void save_wifi_changes(App& app) {
  if (box_action_running(app)) return;
  if (!app.wifi_changed) {
    return set_box_status(app, "Nothing has changed, so there's nothing to save.");
  }
  if (!app.wifi_doc) return;
  // A network name or password that breaks the box's rules never reaches the box.
  if (MaybeMessage bad = check_networks(*app.wifi_doc)) return set_box_status(app, *bad);
  // A radio or band the user turned on and off again goes back as the box sent it: a box
  // without 6 GHz gets no 6 GHz member.
  drop_added_members_turned_off(*app.wifi_doc, app.wifi_sent);
  // A copy of its own goes to the worker; after a refusal the edits stay in wifi_doc to be
  // corrected and saved again.
  // Both hold the Wi-Fi passwords: the text is wiped at once, the copy on every way out
  // (the worker gets it moved, and wipes it itself).
  std::string text = secret_to_json(*app.wifi_doc);
  Result<JsonValue> copy = parse_json(text);
  wipe_string(text);
  if (!copy) return;
  WipeOnExit wipe_copy(*copy);
  Window& dialog = *app.box_settings_window;
  bool any_radio_on = false;
  for (C radio : kRadioBoxes) any_radio_on = any_radio_on || dialog.checked(radio);
  if (!any_radio_on) {
    return set_box_status(
        app, "At least one Wi-Fi radio has to stay on, or nothing could connect by Wi-Fi.");
  }
  if (!ask_yes_no(app,
                  "Send these Wi-Fi changes to your T-Mobile box?\n\nDevices may lose their Wi-Fi "
                  "for a minute while the box updates. Any device using a network whose name or "
                  "password you changed has to be set up again with the new one. This computer "
                  "may lose its connection too.")) {
    return;
  }
  // Looked at again: the question ran its own message loop.
  if (box_action_running(app) || !app.wifi_changed) return;
  start_box_action(app, BoxActionKind::save, std::move(copy).value());
}

void on_wifi_saved(App& app, const BoxActionResult& result) {
  if (result.failure) return set_box_status(app, *result.failure);
  // Perhaps not taken: the edits stay unsaved, so nothing typed is lost.
  if (result.maybe_saved) return set_box_status(app, kMaybeSaved);
  app.wifi_changed = false;
  // The box has every member that was sent now.
  if (app.wifi_doc) app.wifi_sent = wifi_members(*app.wifi_doc);
  set_box_status(app, fill("Saved at {}. Your box is updating its Wi-Fi; devices may reconnect "
                           "over the next minute. Choose Refresh to read the settings again.",
                           {clock_text()}));
}

}  // namespace kestrin
