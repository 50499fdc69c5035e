#pragma once
// The main window's device list as plain data: the box's signal lines, then one row per
// device (Wi-Fi, then wired, then not connected and watched devices the box does not list),
// and which row to select after the list is rebuilt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/devices.h"
#include "watch/watch_state.h"

namespace kestrin {

struct DeviceListView {
  std::vector<std::string> rows;
  std::vector<std::string> row_macs;  // per row: "" for a signal line, else the device's MAC
  std::optional<std::size_t> selected;  // the row to select, or none
  friend bool operator==(const DeviceListView&, const DeviceListView&) = default;
};

// The list drawn from the watch state. `selected_row` is the row selected before the
// rebuild: the same device stays selected wherever it moved, a selected signal line stays
// selected. The caller stores the view's row_macs in the state when it shows the rows.
DeviceListView device_list_view(const WatchState& state, std::optional<std::size_t> selected_row);

// The MAC behind a row of the list as the state last recorded it, or nothing for no row or
// a row that stands for no device.
std::optional<std::string> selected_mac(const WatchState& state, std::optional<std::size_t> row);

// The first device with the MAC, or null.
const BoxDevice* find_device(const std::vector<BoxDevice>& devices, std::string_view mac);

}  // namespace kestrin
