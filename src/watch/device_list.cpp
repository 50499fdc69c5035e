/*
 * Turns the watch state into the rows the main window shows, without changing that state. Each
 * device becomes a row with a text, a MAC and a group; the rows are sorted by group and placed
 * below the signal lines. Selection is carried across a rebuild by MAC: the old row number is
 * looked up in the MACs the state recorded for the previous list, then that MAC is searched for in
 * the new one.
 */
#include "watch/device_list.h"

#include <algorithm>

#include "base/text.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

// The order of the rows: connected on Wi-Fi, connected wired, the rest.
enum RowGroup { kOnWifi = 0, kWired = 1, kAway = 2 };

// The MAC travels with the text through the sort, so the two cannot drift apart.
struct Row {
  std::string text;
  std::string mac;
  RowGroup group;
};

Row device_row(const WatchState& state, const BoxDevice& device) {
  const Settings& settings = state.settings;
  std::string text = device_label(settings, device.mac, &device);
  if (!device.connected) {
    text += ", not connected";
  } else if (!device.on_wifi) {
    text += ", wired";
  } else if (device.signal) {
    text += fill(", {}, {}", {decimal(*device.signal), signal_quality(*device.signal)});
  } else {
    text += ", signal unknown";
  }
  if (is_watched(settings, device.mac)) {
    text += ", watching";
    // The range appears only for a watched device that has one recorded.
    if (const auto range = state.signal_ranges.find(device.mac); range != state.signal_ranges.end()) {
      text += fill(", weakest {}, strongest {}", {decimal(range->second.weakest), decimal(range->second.strongest)});
    }
  }
  // A "No name (...)" label already shows the address.
  if (!device.ipv4.empty() && !text.starts_with("No name (")) {
    text += fill(", {}{}", {device.connected ? "" : "last had ", device.ipv4});
  }
  const RowGroup group = !device.connected ? kAway : device.on_wifi ? kOnWifi : kWired;
  return {std::move(text), device.mac, group};
}

}  // namespace

// The pointer leads into the caller's vector, so it holds only until that vector is changed or
// destroyed.
const BoxDevice* find_device(const std::vector<BoxDevice>& devices, std::string_view mac) {
  const auto found = std::find_if(devices.begin(), devices.end(), [&](const BoxDevice& d) { return d.mac == mac; });
  return found == devices.end() ? nullptr : &*found;
}

std::optional<std::string> selected_mac(const WatchState& state, std::optional<std::size_t> row) {
  if (!row || *row >= state.row_macs.size() || state.row_macs[*row].empty()) return std::nullopt;
  return state.row_macs[*row];
}

DeviceListView device_list_view(const WatchState& state, std::optional<std::size_t> selected_row) {
  std::vector<Row> rows;
  for (const BoxDevice& device : state.box_devices) rows.push_back(device_row(state, device));
  for (const std::string& mac : state.settings.watch) {
    // A watched device the box lists already has its row from the loop above.
    if (find_device(state.box_devices, mac) != nullptr) continue;
    // Before any device list was read nothing is known about where the device is.
    const std::string_view pattern = state.have_device_list ? "{}, not on the Wi-Fi, watching" : "{}, watching";
    rows.push_back({fill(pattern, {device_label(state.settings, mac, nullptr)}), mac, kAway});
  }
  // Stable, so within a group the box's order stays, and watched devices the box does not list
  // come after those it lists as not connected.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.group < b.group; });

  DeviceListView view;
  for (const std::string& line : state.signal_lines) {
    view.rows.push_back(line);
    // An empty MAC marks a signal line and keeps both vectors the same length.
    view.row_macs.emplace_back();
  }
  for (Row& row : rows) {
    view.rows.push_back(std::move(row.text));
    view.row_macs.push_back(std::move(row.mac));
  }

  // This reads the previous list's MACs from the state, so the caller must store the new row_macs
  // only after this call.
  if (const auto mac = selected_mac(state, selected_row)) {
    const auto found = std::find(view.row_macs.begin(), view.row_macs.end(), *mac);
    if (found != view.row_macs.end()) {
      view.selected = static_cast<std::size_t>(found - view.row_macs.begin());
      return view;
    }
  }
  // A signal line has no MAC to search for, so its row number is kept, but only while that number
  // still falls on a signal line.
  if (selected_row && *selected_row < view.row_macs.size() && view.row_macs[*selected_row].empty()) {
    view.selected = selected_row;
  }
  return view;
}

}  // namespace kestrin
