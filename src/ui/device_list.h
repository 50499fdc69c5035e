#pragma once
// The main window's device list and status line, kept in line with the watch state.

#include <optional>
#include <string>

namespace kestrin {

struct App;

// Rebuilds the rows, keeps the selection, then brings the watch box and the name box in
// line with the selected row (on_device_selected).
void refresh_device_list(App& app);

// Puts the watched devices' state into the status line once a device list was read.
void show_status(App& app);

// The MAC behind the selected row, if it stands for a device.
std::optional<std::string> selected_mac(App& app);

// Enables the watch box and the name box only for a device row, and shows its state.
void on_device_selected(App& app);

}  // namespace kestrin
