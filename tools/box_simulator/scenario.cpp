// The built-in scenario of the demonstration: a watcher that checks every few seconds sees
// each kind of change within a minute or two.
#include "box_simulator.h"

namespace kestrin {
namespace {

// Only bars, RSRP and SINR vary; RSRQ, band and tower stay fixed in both helpers, so a step
// changes the strength of a cell and not which cell it is.
SimCell five_g(double bars, double rsrp, double sinr) { return SimCell{bars, rsrp, sinr, -11, {"n41"}, 1234567}; }
SimCell four_g(double bars, double rsrp, double sinr) { return SimCell{bars, rsrp, sinr, -9, {"b2", "b66"}, 310463}; }

// Each device keeps its MAC, name and address in all steps, so a watcher comparing lists can tell
// a device that left from one that merely weakened.
SimClient laptop(int dbm) { return {"02:00:00:00:A0:01", "Laptop", "192.168.12.101", dbm, SimBand::ghz_5}; }
SimClient phone(int dbm) { return {"02:00:00:00:A0:02", "Phone", "192.168.12.102", dbm, SimBand::ghz_2_4}; }
SimClient tablet(int dbm) { return {"02:00:00:00:A0:03", "Tablet", "192.168.12.103", dbm, SimBand::ghz_5}; }
SimClient television() { return {"02:00:00:00:A0:04", "Living room TV", "192.168.12.104", std::nullopt, SimBand::wired}; }
// The empty name shows how a watcher presents a device that gives none.
SimClient guest_phone(int dbm) { return {"02:00:00:00:A0:05", "", "192.168.12.105", dbm, SimBand::ghz_2_4}; }

}  // namespace

// An empty optional in a step keeps what was shown, while one inside SimSignal drops that block.
// So "5G back with 2 bars" still lacks the tablet, and "4G lost" keeps the client list of the step
// before it. The last step shows the same signal and devices as the first, so wrapping round only
// shifts some client signals by a few dBm.
Scenario lively_scenario() {
  const SimSignal both{five_g(4, -95, 12.5), four_g(3, -104, 8)};
  return {
      {"all well", both, std::vector{laptop(-52), phone(-61), tablet(-64), television()}},
      {"the phone fades", SimSignal{five_g(3, -101, 9), four_g(3, -104, 8)},
       std::vector{laptop(-53), phone(-74), tablet(-63), television()}},
      {"the phone is weaker still", std::nullopt, std::vector{laptop(-51), phone(-79), tablet(-65), television()}},
      {"the phone recovers", both, std::vector{laptop(-52), phone(-60), tablet(-64), television()}},
      {"5G lost, the tablet drops off", SimSignal{std::nullopt, four_g(2, -109, 4)},
       std::vector{laptop(-55), phone(-62), television()}},
      {"5G back with 2 bars", SimSignal{five_g(2, -108, 3), four_g(2, -109, 4)}, std::nullopt},
      {"the tablet comes back, a guest phone joins", both,
       std::vector{laptop(-52), phone(-61), tablet(-60), television(), guest_phone(-70)}},
      {"the laptop gets weak", std::nullopt,
       std::vector{laptop(-77), phone(-61), tablet(-60), television(), guest_phone(-68)}},
      {"the laptop recovers, the guest phone leaves", std::nullopt,
       std::vector{laptop(-54), phone(-61), tablet(-62), television()}},
      {"4G lost", SimSignal{five_g(4, -95, 12.5), std::nullopt}, std::nullopt},
      {"4G back", both, std::nullopt},
  };
}

}  // namespace kestrin
