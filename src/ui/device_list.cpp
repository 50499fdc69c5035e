/*
 * Brings the device rows, the status line and the two device boxes in line with app.watch. A
 * refresh builds a view from the watch state and the current selection, replaces the row MACs and
 * the rows together, restores the selection and ends in on_device_selected. That last step
 * compares the selected MAC with app.shown_mac to tell a new selection from a mere refresh.
 */
#include "ui/device_list.h"

#include "persist/settings.h"
#include "ui/app.h"
#include "ui/main_window.h"
#include "watch/device_list.h"
#include "watch/labels.h"
#include "watch/status_text.h"

namespace kestrin {
namespace {

HWND device_list(App& app) { return app.main_window->control(MainControl::device_list); }

std::optional<std::size_t> selected_index(App& app) {
  const std::optional<int> row = selected_row(device_list(app));
  if (!row) return std::nullopt;
  return static_cast<std::size_t>(*row);
}

}  // namespace

void refresh_device_list(App& app) {
  // The selection must be read before set_list_rows replaces the rows; view.selected is the row to
  // select afterwards.
  DeviceListView view = device_list_view(app.watch, selected_index(app));
  app.watch.row_macs = std::move(view.row_macs);
  set_list_rows(device_list(app), view.rows);
  std::optional<int> selected;
  if (view.selected) selected = static_cast<int>(*view.selected);
  select_row(device_list(app), selected);
  on_device_selected(app);
}

void show_status(App& app) {
  if (std::optional<std::string> text = status_text(app.watch)) {
    set_main_status(app, *text);
  }
}

std::optional<std::string> selected_mac(App& app) {
  return selected_mac(app.watch, selected_index(app));
}

void on_device_selected(App& app) {
  Window& window = *app.main_window;
  const std::optional<std::string> mac = selected_mac(app);
  window.enable(MainControl::watch_box, mac.has_value());
  window.enable(MainControl::name_box, mac.has_value());
  const bool watched = mac && is_watched(app.watch.settings, *mac);
  const std::string name = mac ? name_of(app.watch.settings, *mac).value_or("") : "";
  window.set_checked(MainControl::watch_box, watched);

  // The same device still selected: the name box keeps what it holds, a name being typed
  // included.
  if (mac == app.shown_mac) return;
  app.shown_mac = mac;
  // Text that already matches is not set again, so filling_name is raised only around a real
  // change.
  if (window.text(MainControl::name_box) != name) {
    // The name box's own change handler must not take this for the user's typing.
    app.filling_name = true;
    window.set_text(MainControl::name_box, name);
    app.filling_name = false;
  }
}

}  // namespace kestrin
