#include "ui/device_list.h"

#include "ui/app.h"
#include "ui/main_window.h"

namespace kestrin {

// Not built yet: the rows come with the watching work. Until then no row stands for a
// device, so the two controls that act on the selected device stay disabled.
void refresh_device_list(App& app) {
  app.main_window->enable(MainControl::watch_box, false);
  app.main_window->enable(MainControl::name_box, false);
}

// Not built yet; these come with the watching work.
void show_status(App&) {}
std::optional<std::string> selected_mac(App&) { return std::nullopt; }
void on_device_selected(App&) {}

}  // namespace kestrin
