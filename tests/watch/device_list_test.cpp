/*
 * Checks the rows, the MAC of each row and the selection that device_list_view makes from a
 * WatchState, and how selected_mac turns a row number back into a device. A row number has a
 * meaning only together with the row_macs of the list it was picked in. The tests that start from
 * a selected device therefore copy row_macs into the state first.
 */
#include <gtest/gtest.h>

#include "builders.h"
#include "watch/device_list.h"

namespace kestrin {
namespace {

using test::not_connected;
using test::signal_bars;
using test::wifi;
using test::wired;

const std::vector<std::string> kSignalLines = signal_bars(4, 2).lines;

// have_device_list must be set: without a list read, a watched device the box doesn't name would
// not be shown as "not on the Wi-Fi". The signal ranges stay empty unless a test fills them.
WatchState state_with(std::vector<BoxDevice> devices, std::vector<std::string> watched = {}) {
  WatchState state;
  state.signal_lines = kSignalLines;
  state.box_devices = std::move(devices);
  state.have_device_list = true;
  for (const auto& mac : watched) set_watched(state.settings, mac, true);
  return state;
}

// Connected Wi-Fi devices come first, then wired ones, then those not connected, each group in the
// box's order and not by strength. Watched devices missing from the box's list close it, in the
// order of watch. A name is taken from the settings, else from the box, else the address or at
// last the MAC stands in. An address used that way is not repeated at the end of the row.
TEST(DeviceList, RowsInGroupsThenTheBoxsOrder) {
  WatchState state = state_with(
      {
          not_connected("cc:03", "", "192.168.12.40"),
          wifi("aa:01", -62, "laptop-7", "192.168.12.20"),
          wired("dd:04", "Printer", "192.168.12.30"),
          not_connected("ee:05", "TV", "192.168.12.50"),
          wifi("bb:02", std::nullopt, "", "192.168.12.21"),
          wifi("ff:06", -83, "", ""),
          wired("11:07"),
      },
      {"99:09", "aa:01", "ee:05", "88:08", "ff:06"});
  set_name(state.settings, "aa:01", "Laptop");
  set_name(state.settings, "88:08", "Kitchen TV");
  // A range shows only for a watched device: bb:02 has one but isn't watched, while ff:06 is
  // watched but has none.
  state.signal_ranges = {{"aa:01", {-71, -48}}, {"bb:02", {-60, -50}}};

  const DeviceListView view = device_list_view(state, std::nullopt);
  const std::vector<std::string> rows = {
      kSignalLines[0],
      kSignalLines[1],
      "Laptop, -62, good, watching, weakest -71, strongest -48, 192.168.12.20",
      "No name (192.168.12.21), signal unknown",
      "No name (ff:06), -83, very weak, watching",
      "Printer, wired, 192.168.12.30",
      "No name (11:07), wired",
      "No name (last had 192.168.12.40), not connected",
      "TV, not connected, watching, last had 192.168.12.50",
      "No name (99:09), not on the Wi-Fi, watching",
      "Kitchen TV, not on the Wi-Fi, watching",
  };
  // Runs parallel to rows, with an empty string for a signal line.
  const std::vector<std::string> macs = {"",      "",      "aa:01", "bb:02", "ff:06", "dd:04",
                                         "11:07", "cc:03", "ee:05", "99:09", "88:08"};
  EXPECT_EQ(view.rows, rows);
  EXPECT_EQ(view.row_macs, macs);
  EXPECT_EQ(view.selected, std::nullopt);
}

TEST(DeviceList, SignalWordsAtTheEdges) {
  const std::pair<std::int32_t, std::string> cases[] = {
      {-55, "No name (aa:01), -55, very good"},
      {-56, "No name (aa:01), -56, good"},
      {-83, "No name (aa:01), -83, very weak"},
  };
  for (const auto& [dbm, row] : cases) {
    EXPECT_EQ(device_list_view(state_with({wifi("aa:01", dbm)}), std::nullopt).rows.back(), row);
  }
}

TEST(DeviceList, WithoutASignalReadingOrDevices) {
  WatchState state;
  state.signal_lines = {"T-Mobile signal: couldn't be read from your box."};
  const DeviceListView view = device_list_view(state, 0);
  EXPECT_EQ(view.rows, state.signal_lines);
  EXPECT_EQ(view.row_macs, std::vector<std::string>{""});
  EXPECT_EQ(view.selected, 0u);
}

// A selected device is followed by its MAC. If it is gone, or a signal line was selected, the row
// number stays when a signal line stands there now. A number past the last row selects nothing.
TEST(DeviceList, KeepingTheSelection) {
  // Shown as aa:01, cc:03 and bb:02 in rows 2, 3 and 4, because the wired device goes below the
  // Wi-Fi ones. The selected_before numbers count on this.
  const std::vector<BoxDevice> before = {wifi("aa:01", -60), wired("bb:02"), wifi("cc:03", -70)};
  struct Case {
    std::string name;
    std::optional<std::size_t> selected_before;
    std::vector<BoxDevice> after;
    std::vector<std::string> signal_lines_after;
    std::optional<std::size_t> selected_after;
  };
  const Case cases[] = {
      {"nothing selected", std::nullopt, before, kSignalLines, std::nullopt},
      {"the device moved", 4, {wifi("bb:02", -50), wifi("aa:01", -60), wifi("cc:03", -70)}, kSignalLines, 2},
      {"the device moved below a failed signal line", 3, before, {"T-Mobile signal: couldn't be read from your box."}, 2},
      {"the device is gone", 4, {wifi("aa:01", -60), wifi("cc:03", -70)}, kSignalLines, std::nullopt},
      {"the second signal line", 1, {wifi("cc:03", -70)}, kSignalLines, 1},
      {"a signal line beyond the new rows", 1, {}, {"T-Mobile signal: couldn't be read from your box."}, std::nullopt},
      {"the device is gone, a signal line in its place", 2, {}, {"5G", "4G", "more"}, 2},
      {"an index beyond the rows", 9, before, kSignalLines, std::nullopt},
  };
  for (const auto& c : cases) {
    WatchState state = state_with(before);
    state.row_macs = device_list_view(state, std::nullopt).row_macs;  // as the list showed it
    // row_macs still describes the old rows from here on. That is how row 4 is known to be bb:02
    // and found again in row 2.
    state.box_devices = c.after;
    state.signal_lines = c.signal_lines_after;
    EXPECT_EQ(device_list_view(state, c.selected_before).selected, c.selected_after) << c.name;
  }
}

TEST(DeviceList, SelectedMac) {
  WatchState state = state_with({wifi("aa:01", -60)});
  state.row_macs = device_list_view(state, std::nullopt).row_macs;
  EXPECT_EQ(selected_mac(state, 2), "aa:01");
  EXPECT_EQ(selected_mac(state, 1), std::nullopt);
  EXPECT_EQ(selected_mac(state, 3), std::nullopt);
  EXPECT_EQ(selected_mac(state, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kestrin
