/*
 * Feeds made-up check results to signal_message, device_message and apply_check_result and
 * compares the warnings, the status text and the remembered state with fixed expectations. The
 * first two tests are tables of single moves from an old state to a new one. The others hand a
 * WatchState to apply_check_result. Where several checks follow each other, each is judged against
 * what the earlier ones left in that state, so moving or dropping one can change what the later
 * ones must report.
 */
#include <gtest/gtest.h>

#include "builders.h"
#include "watch/change_detection.h"

namespace kestrin {
namespace {

using test::check;
using test::check_without_list;
using test::failed_signal;
using test::not_connected;
using test::signal_bars;
using test::wifi;
using test::wired;
using enum DeviceState;

// Passed in as text, so the expected status lines hold at whatever time the tests run.
constexpr auto kClock = "3:05 PM";

AlertEvent bad_news(std::string text) { return {std::move(text), false}; }
AlertEvent good_news(std::string text) { return {std::move(text), true}; }

// A message needs two known presences that differ: unknown to true, true to unknown and no change
// are silent. A return also quotes the bars, if the line has them straight after its first colon
// and space.
TEST(ChangeDetection, SignalMessage) {
  const std::string line = "T-Mobile 5G signal: 4 bars, RSRP -95";
  struct Case {
    // Empty means not known: nothing read yet for the old value, a failed reading for the new one.
    std::optional<bool> old_presence, new_presence;
    std::string line;
    std::optional<std::string> message;
  };
  // "signal: 4 bars, RSRP -95" gives "(4 bars)", and what follows the word bars is dropped, as in
  // "1 bars: tower 4". The brackets are left out when another value stands first ("RSRP -95, 4
  // bars"), when a second colon comes before the bars ("a: b: 4 bars"), or when the colon or the
  // space after it is missing. The return is still told then, so an unusual line costs the detail
  // and not the news.
  const Case cases[] = {
      {{}, true, line, {}},
      {{}, false, line, {}},
      {true, {}, line, {}},
      {true, true, line, {}},
      {false, false, "T-Mobile 5G signal: none", {}},
      {true, false, "T-Mobile 5G signal: none", "Your T-Mobile box lost its 5G signal."},
      {false, true, line, "Your T-Mobile box has its 5G signal back (4 bars)."},
      {false, true, "T-Mobile 5G signal: 2.5 bars", "Your T-Mobile box has its 5G signal back (2.5 bars)."},
      {false, true, "T-Mobile 5G signal: 1 bars: tower 4", "Your T-Mobile box has its 5G signal back (1 bars)."},
      {false, true, "x: bars", "Your T-Mobile box has its 5G signal back (bars)."},
      {false, true, "T-Mobile 5G signal: RSRP -95, 4 bars", "Your T-Mobile box has its 5G signal back."},
      {false, true, "a: b: 4 bars", "Your T-Mobile box has its 5G signal back."},
      {false, true, "T-Mobile 5G signal 4 bars", "Your T-Mobile box has its 5G signal back."},
      {false, true, "T-Mobile 5G signal:4 bars", "Your T-Mobile box has its 5G signal back."},
      {false, true, "", "Your T-Mobile box has its 5G signal back."},
  };
  for (const auto& c : cases) EXPECT_EQ(signal_message("5G", c.old_presence, c.new_presence, c.line), c.message) << c.line;
}

// Weak is news from good and from gone alike, whatever warn_gone says. Turning warn_gone off
// silences good to gone and gone to good. A device that comes back weak gets the weak message, not
// the one about being back.
TEST(ChangeDetection, DeviceMessage) {
  struct Case {
    DeviceState old_state, new_state;
    // Without a value the sentence loses its brackets. A drop leaves the number out even when one
    // is given, as with -90 from weak to gone.
    std::optional<std::int32_t> signal;
    bool warn_gone;
    std::optional<std::string> message;
  };
  // The states are already decided here and the signal is only text, so no row tests the limit;
  // SequencesOfChecks does.
  const Case cases[] = {
      {good, good, -60, true, {}},
      {weak, weak, -80, true, {}},
      {gone, gone, {}, true, {}},
      {good, weak, -74, false, "Kitchen TV's Wi-Fi signal is weak (-74)."},
      {gone, weak, -80, false, "Kitchen TV's Wi-Fi signal is weak (-80)."},
      {gone, weak, {}, true, "Kitchen TV's Wi-Fi signal is weak."},
      {good, gone, {}, true, "Kitchen TV dropped off the Wi-Fi."},
      {weak, gone, -90, true, "Kitchen TV dropped off the Wi-Fi."},
      {good, gone, {}, false, {}},
      {weak, good, -67, false, "Kitchen TV's Wi-Fi signal is good again (-67)."},
      {weak, good, {}, true, "Kitchen TV's Wi-Fi signal is good again."},
      {gone, good, -60, true, "Kitchen TV is back on the Wi-Fi (-60)."},
      {gone, good, {}, true, "Kitchen TV is back on the Wi-Fi."},
      {gone, good, -60, false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_message("Kitchen TV", c.old_state, c.new_state, c.signal, c.warn_gone), c.message)
        << static_cast<int>(c.old_state) << " -> " << static_cast<int>(c.new_state) << " warn_gone " << c.warn_gone;
  }
}

// A run of checks: what each one must raise and leave behind.
struct Step {
  CheckResult result;
  // In the order they must be raised. Empty means the check must stay silent, not that events go
  // unchecked.
  std::vector<AlertEvent> events;
  // The whole map is compared, so a leftover or extra device fails the step too.
  std::map<std::string, DeviceState> states;
  std::string status;  // checked when not empty
};

struct Scenario {
  std::string name;
  Settings settings;
  std::vector<Step> steps;
};

// The order of macs counts: device events and the status line follow it, not the order in the
// box's list. cc:03 gets no name here, so its text falls back to the one the box sends
// ("printer").
Settings watching(std::vector<std::string> macs, bool warn_gone = true) {
  Settings settings;
  // The scenarios' numbers depend on this limit: a good device is still good at -70 and weak at
  // -71, and a weak one is good again only from -67, 3 above the limit.
  settings.weaker_than = -70;
  settings.warn_gone = warn_gone;
  for (const auto& mac : macs) set_watched(settings, mac, true);
  set_name(settings, "aa:01", "Laptop");
  set_name(settings, "bb:02", "Kitchen TV");
  return settings;
}

// Signal side, traced through the first scenario: 4 bars of 5G on a fresh state raise nothing, as
// there is no earlier presence. 0 bars then report the loss. The failed reading leaves 5G as lost,
// so the 3 bars after it still count as a return. In the last check 5G falls from 3 bars to 0
// while 4G rises from 0 to 2, which gives two events, 5G first.
TEST(ChangeDetection, SequencesOfChecks) {
  // Device side: Laptop is good at -60, weak at -72, still weak at -69 and -68, and good at -67.
  // That gap keeps a signal hovering around the limit from raising a message at every check. A
  // connected device without a signal value can't be measured, so weak stays weak, but gone
  // becomes good because the device is there again. With warn_gone off, gone is still recorded,
  // only not told.
  const Scenario scenarios[] = {
      {"signal lost and back",
       watching({}),
       {
           {check(signal_bars(4, 0), {}), {}, {}, "Checked at 3:05 PM. No devices are watched yet. Pick one in the list and check Watch this device."},
           {check(signal_bars(0, 0), {}), {bad_news("Your T-Mobile box lost its 5G signal.")}, {}, ""},
           {check(failed_signal(), {}), {}, {}, ""},
           {check(signal_bars(3, 0), {}), {good_news("Your T-Mobile box has its 5G signal back (3 bars).")}, {}, ""},
           {check(signal_bars(0, 2), {}),
            {bad_news("Your T-Mobile box lost its 5G signal."), good_news("Your T-Mobile box has its 4G signal back (2 bars).")}, {}, ""},
       }},
      {"weak, staying weak inside the margin, good again",
       watching({"aa:01"}),
       {
           {check(signal_bars(4, 0), {wifi("aa:01", -60)}), {}, {{"aa:01", good}}, ""},
           {check(signal_bars(4, 0), {wifi("aa:01", -72)}), {bad_news("Laptop's Wi-Fi signal is weak (-72).")}, {{"aa:01", weak}},
            "Checked at 3:05 PM. Laptop: -72, fair."},
           {check(signal_bars(4, 0), {wifi("aa:01", -69)}), {}, {{"aa:01", weak}}, ""},
           {check(signal_bars(4, 0), {wifi("aa:01", -68)}), {}, {{"aa:01", weak}}, ""},
           {check(signal_bars(4, 0), {wifi("aa:01", -67)}), {good_news("Laptop's Wi-Fi signal is good again (-67).")},
            {{"aa:01", good}}, ""},
           {check(signal_bars(4, 0), {wifi("aa:01", -70)}), {}, {{"aa:01", good}}, ""},
       }},
      {"gone and back with warn_gone off",
       watching({"aa:01"}, /*warn_gone=*/false),
       {
           {check(signal_bars(4, 0), {wifi("aa:01", -60)}), {}, {{"aa:01", good}}, ""},
           {check(signal_bars(4, 0), {}), {}, {{"aa:01", gone}}, "Checked at 3:05 PM. Laptop: not on the Wi-Fi."},
           {check(signal_bars(4, 0), {wifi("aa:01", -60)}), {}, {{"aa:01", good}}, ""},
           {check(signal_bars(4, 0), {not_connected("aa:01")}), {}, {{"aa:01", gone}}, ""},
           {check(signal_bars(4, 0), {wifi("aa:01", -80)}), {bad_news("Laptop's Wi-Fi signal is weak (-80).")}, {{"aa:01", weak}}, ""},
       }},
      {"gone and back with warn_gone on, and a connected device without a signal",
       watching({"aa:01"}),
       {
           // Never judged before counts as good: missing at the first list is news.
           {check(signal_bars(4, 0), {}), {bad_news("Laptop dropped off the Wi-Fi.")}, {{"aa:01", gone}}, ""},
           {check(signal_bars(4, 0), {not_connected("aa:01", "", "192.168.12.20")}), {}, {{"aa:01", gone}},
            "Checked at 3:05 PM. Laptop: not on the Wi-Fi."},
           {check(signal_bars(4, 0), {wifi("aa:01", std::nullopt)}), {good_news("Laptop is back on the Wi-Fi.")}, {{"aa:01", good}},
            "Checked at 3:05 PM. Laptop: on the Wi-Fi."},
           {check(signal_bars(4, 0), {wifi("aa:01", -75)}), {bad_news("Laptop's Wi-Fi signal is weak (-75).")}, {{"aa:01", weak}}, ""},
           {check(signal_bars(4, 0), {wifi("aa:01", std::nullopt)}), {}, {{"aa:01", weak}}, ""},
           {check(signal_bars(4, 0), {wired("aa:01")}), {}, {{"aa:01", weak}}, ""},
       }},
      {"a watched device weak or not connected at the first list",
       watching({"aa:01", "bb:02"}),
       {
           {check(signal_bars(4, 0), {wifi("aa:01", -71), not_connected("bb:02")}),
            {bad_news("Laptop's Wi-Fi signal is weak (-71)."), bad_news("Kitchen TV dropped off the Wi-Fi.")},
            {{"aa:01", weak}, {"bb:02", gone}}, ""},
       }},
      {"several watched devices: signal first, then the order of watch",
       watching({"bb:02", "cc:03", "aa:01"}),
       {
           {check(signal_bars(4, 2), {wifi("aa:01", -60), wifi("bb:02", -60), wifi("cc:03", -60)}), {},
            {{"aa:01", good}, {"bb:02", good}, {"cc:03", good}}, ""},
           {check(signal_bars(4, 0), {wifi("aa:01", -80), wifi("cc:03", -60, "printer")}),
            {bad_news("Your T-Mobile box lost its 4G signal."), bad_news("Kitchen TV dropped off the Wi-Fi."),
             bad_news("Laptop's Wi-Fi signal is weak (-80).")},
            {{"aa:01", weak}, {"bb:02", gone}, {"cc:03", good}},
            "Checked at 3:05 PM. Kitchen TV: not on the Wi-Fi. printer: -60, good. Laptop: -80, weak."},
       }},
      {"a failed device list keeps the device side",
       watching({"aa:01"}),
       {
           {check(signal_bars(4, 0), {wifi("aa:01", -60)}), {}, {{"aa:01", good}}, "Checked at 3:05 PM. Laptop: -60, good."},
           {check_without_list(signal_bars(0, 0), "Your T-Mobile box wouldn't give the list of devices (answer 401)."),
            {bad_news("Your T-Mobile box lost its 5G signal.")}, {{"aa:01", good}},
            "At 3:05 PM: Your T-Mobile box wouldn't give the list of devices (answer 401)."},
           {check_without_list(failed_signal(), "Your T-Mobile box didn't send a list of devices."), {}, {{"aa:01", good}},
            "At 3:05 PM: Your T-Mobile box didn't send a list of devices."},
           {check(signal_bars(4, 0), {wifi("aa:01", -75)}),
            {good_news("Your T-Mobile box has its 5G signal back (4 bars)."), bad_news("Laptop's Wi-Fi signal is weak (-75).")},
            {{"aa:01", weak}}, ""},
       }},
  };

  for (const auto& scenario : scenarios) {
    // Fresh for each scenario but shared by its steps, which build on each other.
    WatchState state;
    state.settings = scenario.settings;
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      SCOPED_TRACE(scenario.name + ", check " + std::to_string(i + 1));
      // Set before each step, so the expectation below shows that apply_check_result itself
      // cleared it.
      state.checking = true;
      const CheckOutcome outcome = apply_check_result(state, step.result, kClock);
      EXPECT_FALSE(state.checking);
      EXPECT_EQ(outcome.events, step.events);
      EXPECT_EQ(state.device_states, step.states);
      if (!step.status.empty()) {
        // The word after the number has its own scale: Laptop at -72 has the state weak, yet its
        // status says fair.
        EXPECT_EQ(outcome.status, step.status);
      }
    }
  }
}

// The two halves of a check are recorded separately: a failed signal reading must not hold back
// the devices, nor a failed list the signal.
TEST(ChangeDetection, RecordsWhatTheCheckFound) {
  WatchState state;
  // Only aa:01 is watched, so the ranges of bb:02 and cc:03 below come from devices nobody
  // watches.
  set_watched(state.settings, "aa:01", true);
  const std::vector<BoxDevice> first = {wifi("aa:01", -60), wifi("bb:02", -50), not_connected("cc:03"), wired("dd:04")};
  apply_check_result(state, check(signal_bars(4, 0), first), kClock);
  EXPECT_EQ(state.last_5g, true);
  EXPECT_EQ(state.last_4g, false);
  EXPECT_EQ(state.signal_lines, signal_bars(4, 0).lines);
  EXPECT_EQ(state.box_devices, first);
  EXPECT_TRUE(state.have_device_list);

  // Ranges cover every connected device with a signal, watched or not, over all checks.
  BoxDevice away = wifi("bb:02", -90);
  // not_connected() carries no signal, so a Wi-Fi device is changed by hand into one that has left
  // but still has a number. Its -90 must not count.
  away.connected = false;
  apply_check_result(state, check(signal_bars(4, 0), {wifi("aa:01", -71), away, wifi("cc:03", -80)}), kClock);
  apply_check_result(state, check(failed_signal(), {wifi("aa:01", -48)}), kClock);
  // aa:01 was read as -60, -71 and -48, which gives {-71, -48}, weakest first. bb:02 keeps the -50
  // of the first check, cc:03 has just its -80, and the wired dd:04 gets no entry.
  EXPECT_EQ(state.signal_ranges, (std::map<std::string, SignalRange>{
                                     {"aa:01", {-71, -48}}, {"bb:02", {-50, -50}}, {"cc:03", {-80, -80}}}));
  EXPECT_EQ(state.last_5g, true);  // a failed reading keeps what was known
  EXPECT_EQ(state.signal_lines, failed_signal().lines);

  // A failed list: the new signal lines, the old devices.
  const auto devices_before = state.box_devices;
  apply_check_result(state, check_without_list(signal_bars(0, 3), "Your T-Mobile box didn't send a list of devices."), kClock);
  EXPECT_EQ(state.signal_lines, signal_bars(0, 3).lines);
  EXPECT_EQ(state.box_devices, devices_before);
  EXPECT_EQ(state.last_5g, false);
  EXPECT_EQ(state.last_4g, true);
}

// A failed list must not pass for an empty one, which would make watched devices count as gone.
TEST(ChangeDetection, AFailedFirstDeviceListLeavesNoListBehind) {
  WatchState state;
  const CheckOutcome outcome =
      apply_check_result(state, check_without_list(signal_bars(4, 0), "Your T-Mobile box didn't send a list of devices."), kClock);
  EXPECT_FALSE(state.have_device_list);
  EXPECT_EQ(outcome.status, "At 3:05 PM: Your T-Mobile box didn't send a list of devices.");
  // No signal event either: 5G and 4G had no earlier value to compare with.
  EXPECT_TRUE(outcome.events.empty());
}

}  // namespace
}  // namespace kestrin
