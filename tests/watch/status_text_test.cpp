/*
 * Checks the whole status line built from a WatchState filled in by hand, without running a check.
 * The cases go from no device list yet, through a list with nothing watched, to a mix of watched
 * devices.
 */
#include <gtest/gtest.h>

#include "builders.h"
#include "watch/status_text.h"

namespace kestrin {
namespace {

using test::not_connected;
using test::wifi;
using test::wired;

TEST(StatusText, NothingBeforeTheFirstDeviceList) {
  WatchState state;
  set_watched(state.settings, "aa:01", true);
  // The devices and the time are filled in, but have_device_list is still false, and that alone
  // keeps the line empty.
  state.box_devices = {wifi("aa:01", -60)};
  state.checked_at = "3:05 PM";
  EXPECT_EQ(status_text(state), std::nullopt);
}

TEST(StatusText, NoWatchedDevices) {
  WatchState state;
  state.have_device_list = true;
  state.checked_at = "3:05 PM";
  state.box_devices = {wifi("aa:01", -60)};
  EXPECT_EQ(status_text(state),
            "Checked at 3:05 PM. No devices are watched yet. Pick one in the list and check Watch this device.");
}

TEST(StatusText, EachWatchedDeviceInTheOrderOfWatch) {
  WatchState state;
  state.have_device_list = true;
  // The sentences follow this order, not that of box_devices below, which starts with ff:06.
  for (const char* mac : {"aa:01", "bb:02", "cc:03", "dd:04", "ee:05", "ff:06", "00:07"}) {
    set_watched(state.settings, mac, true);
  }
  set_name(state.settings, "aa:01", "Laptop");
  set_name(state.settings, "bb:02", "Kitchen TV");
  // The carriage return and the line feed in a name each become a space, hence the two spaces in
  // "phone  of Sam".
  state.box_devices = {wifi("ff:06", -83, "tablet"), wifi("aa:01", -56), not_connected("bb:02"),
                       wired("cc:03", "Printer"), wifi("dd:04", -55, "phone\r\nof Sam"), wifi("ee:05", -40, "watch")};
  // ee:05 is listed with a signal, but its last judgement says it was gone; 00:07 is not
  // listed at all and was never judged.
  state.device_states = {{"aa:01", DeviceState::good}, {"bb:02", DeviceState::gone}, {"cc:03", DeviceState::good},
                         {"dd:04", DeviceState::good}, {"ee:05", DeviceState::gone}, {"ff:06", DeviceState::weak}};
  state.checked_at = "11:59 PM";
  // The judgement outranks the reading: ee:05 has -40 but is told as gone. The wired Printer has
  // no signal to give, and 00:07, never judged, counts as present.
  EXPECT_EQ(status_text(state),
            "Checked at 11:59 PM. Laptop: -56, good. Kitchen TV: not on the Wi-Fi. Printer: on the Wi-Fi. "
            "phone  of Sam: -55, very good. watch: not on the Wi-Fi. tablet: -83, very weak. "
            "No name (00:07): on the Wi-Fi.");
}

}  // namespace
}  // namespace kestrin
