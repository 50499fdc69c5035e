// Three checks against the answers of real boxes (tests/box-samples), from what the gateway
// client reads in them to the warnings, the status line and the device list.

#include <gtest/gtest.h>

#include "builders.h"
#include "gateway/devices.h"
#include "gateway/signal.h"
#include "support/samples.h"
#include "watch/change_detection.h"
#include "watch/device_list.h"
#include "watch/status_text.h"

namespace kestrin {
namespace {

using test::read_sample;

// The sample as the box answers it: status 200 with the file as the body.
Result<HttpReply> answer_of(std::string body) { return HttpReply{200, std::move(body)}; }

SignalReading signal_of(std::string_view sample) { return signal_from_answer(answer_of(read_sample(sample))); }

// The G4SE sample hides every MAC behind the same placeholder; here they are told apart as
// 02:00:00:00:20:01 to :04 in the order they stand in the file.
std::vector<BoxDevice> devices_of(std::string_view sample) {
  std::string body = read_sample(sample);
  int next = 1;
  for (std::size_t at; (at = body.find("xx:xx:xx:xx:xx:xx")) != std::string::npos; ++next) {
    body.replace(at, 17, "02:00:00:00:20:0" + std::to_string(next));
  }
  Result<std::vector<BoxDevice>> devices = devices_from_answer(answer_of(std::move(body)));
  EXPECT_TRUE(devices) << devices.message();
  return devices ? devices.value() : std::vector<BoxDevice>{};
}

CheckResult check(std::string_view gateway_sample, std::string_view clients_sample) {
  return {signal_of(gateway_sample), devices_of(clients_sample)};
}

TEST(CheckSequence, FromRealAnswersToTheTexts) {
  WatchState state;
  set_watched(state.settings, "02:00:00:00:20:03", true);
  set_watched(state.settings, "02:00:00:00:20:02", true);
  set_name(state.settings, "02:00:00:00:20:03", "Den TV");

  // 1: a KVD21 with both signals; the G4SE's devices, one of them weak.
  CheckOutcome outcome = apply_check_result(state, check("arcadyan-kvd21/gateway-all.json", "sercomm-g4se/clients.json"), "9:41 AM");
  EXPECT_EQ(outcome.events, (std::vector<AlertEvent>{{"Den TV's Wi-Fi signal is weak (-78).", false}}));
  EXPECT_EQ(outcome.status, "Checked at 9:41 AM. Den TV: -78, weak. RokuPremiere: -53, very good.");
  DeviceListView view = device_list_view(state, std::nullopt);
  EXPECT_EQ(view.rows, (std::vector<std::string>{
                           "T-Mobile 5G signal: 4 bars, RSRP -96, SINR 22, RSRQ -2, band n41, tower 0",
                           "T-Mobile 4G signal: 2 bars, RSRP -112, SINR 5, RSRQ -8, band b2, tower 310463",
                           "Den TV, -78, weak, watching, weakest -78, strongest -78, 192.168.12.xxx",
                           "esp32-23802C, -45, very good, 192.168.12.xx",
                           "RokuPremiere, -53, very good, watching, weakest -53, strongest -53, 192.168.12.xx",
                           "No name (192.168.12.xx), wired",
                       }));
  state.row_macs = view.row_macs;
  const std::size_t roku_row = 4;
  ASSERT_EQ(selected_mac(state, roku_row), "02:00:00:00:20:02");

  // 2: a G4AR that has lost its 4G; the KVD21's list, without the two watched devices.
  outcome = apply_check_result(state, check("arcadyan-g4ar/gateway-signal.json", "arcadyan-kvd21/clients.json"), "9:42 AM");
  EXPECT_EQ(outcome.events, (std::vector<AlertEvent>{{"Your T-Mobile box lost its 4G signal.", false},
                                                     {"Den TV dropped off the Wi-Fi.", false},
                                                     {"No name (02:00:00:00:20:02) dropped off the Wi-Fi.", false}}));
  EXPECT_EQ(outcome.status,
            "Checked at 9:42 AM. Den TV: not on the Wi-Fi. No name (02:00:00:00:20:02): not on the Wi-Fi.");
  view = device_list_view(state, roku_row);
  EXPECT_EQ(view.rows, (std::vector<std::string>{
                           "T-Mobile 5G signal: 4 bars, RSRP -96, SINR 0, RSRQ -14, band n71, tower 999999",
                           "T-Mobile 4G signal: none",
                           "No name (192.168.12.187), wired",
                           "Den TV, not on the Wi-Fi, watching",
                           "No name (02:00:00:00:20:02), not on the Wi-Fi, watching",
                       }));
  EXPECT_EQ(view.selected, 4u);  // still the Roku, now a row of a device the box does not list
  state.row_macs = view.row_macs;

  // 3: a G4SE with both signals; everyone back, the Den TV still weak.
  outcome = apply_check_result(state, check("sercomm-g4se/gateway-all.json", "sercomm-g4se/clients.json"), "9:43 AM");
  EXPECT_EQ(outcome.events, (std::vector<AlertEvent>{{"Your T-Mobile box has its 4G signal back (3 bars).", true},
                                                     {"Den TV's Wi-Fi signal is weak (-78).", false},
                                                     {"RokuPremiere is back on the Wi-Fi (-53).", true}}));
  EXPECT_EQ(outcome.status, "Checked at 9:43 AM. Den TV: -78, weak. RokuPremiere: -53, very good.");
  view = device_list_view(state, 4);  // the Roku, listed again
  EXPECT_EQ(view.rows[0], "T-Mobile 5G signal: 3 bars, RSRP -105, SINR 13, RSRQ -10, band n41, tower 23270");
  EXPECT_EQ(view.rows[1], "T-Mobile 4G signal: 3 bars, RSRP -102, SINR 15, RSRQ -7, band b66, tower 23270");
  EXPECT_EQ(view.selected, roku_row);
}

// The status line and the list tell only what a device list said: its time, the failure of
// the last check when it could not read one, and nothing about where a watched device is
// before the first one was read.
TEST(CheckSequence, TextsClaimOnlyWhatADeviceListSaid) {
  WatchState state;
  set_watched(state.settings, "02:00:00:00:20:03", true);
  set_name(state.settings, "02:00:00:00:20:03", "Den TV");
  const std::vector<std::string> before_any_list = {"Den TV, watching"};
  EXPECT_EQ(device_list_view(state, std::nullopt).rows, before_any_list);
  EXPECT_EQ(status_text(state), std::nullopt);

  const CheckResult refused{signal_of("sercomm-g4se/gateway-all.json"),
                            Message{"Your T-Mobile box didn't accept the router password."}};
  CheckOutcome outcome = apply_check_result(state, refused, "9:40 AM");
  EXPECT_EQ(outcome.status, "At 9:40 AM: Your T-Mobile box didn't accept the router password.");
  std::vector<std::string> rows = device_list_view(state, std::nullopt).rows;
  EXPECT_EQ(std::vector(rows.begin() + 2, rows.end()), before_any_list);

  apply_check_result(state, check("sercomm-g4se/gateway-all.json", "sercomm-g4se/clients.json"), "9:41 AM");
  // Asked again later (the Watch box clicked), it still tells the time of that check.
  set_watched(state.settings, "02:00:00:00:20:02", true);
  EXPECT_EQ(status_text(state), "Checked at 9:41 AM. Den TV: -78, weak. RokuPremiere: -53, very good.");

  outcome = apply_check_result(state, refused, "9:42 AM");
  EXPECT_EQ(status_text(state), outcome.status);
  EXPECT_EQ(outcome.status, "At 9:42 AM: Your T-Mobile box didn't accept the router password.");
  rows = device_list_view(state, std::nullopt).rows;
  EXPECT_EQ(rows[2], "Den TV, -78, weak, watching, weakest -78, strongest -78, 192.168.12.xxx");

  apply_check_result(state, check("sercomm-g4se/gateway-all.json", "arcadyan-kvd21/clients.json"), "9:43 AM");
  EXPECT_EQ(status_text(state),
            "Checked at 9:43 AM. Den TV: not on the Wi-Fi. No name (02:00:00:00:20:02): not on the Wi-Fi.");
}

}  // namespace
}  // namespace kestrin
