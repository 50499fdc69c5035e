/*
 * Pins the exact wording of three text helpers with tables of cases: the label of a device, a time
 * on the 12-hour clock and the word for a signal strength. The cases sit on the edges where the
 * answer changes.
 */
#include <regex>

#include <gtest/gtest.h>

#include "builders.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

using test::not_connected;
using test::wifi;

TEST(Labels, DeviceLabel) {
  Settings settings;
  set_name(settings, "aa:01", "Laptop");
  struct Case {
    std::string mac;
    std::optional<BoxDevice> device;
    std::string label;
  };
  // The label falls back in steps: the name set by the user, the name the box reports, the
  // address, and last the MAC. A device that isn't connected has its address worded as the last
  // one it had.
  const Case cases[] = {
      {"aa:01", wifi("aa:01", -60, "android-1a2b", "192.168.12.20"), "Laptop"},
      {"aa:01", std::nullopt, "Laptop"},
      {"bb:02", wifi("bb:02", -60, "android-1a2b", "192.168.12.20"), "android-1a2b"},
      {"bb:02", not_connected("bb:02", "android-1a2b", "192.168.12.20"), "android-1a2b"},
      {"bb:02", wifi("bb:02", -60, "", "192.168.12.20"), "No name (192.168.12.20)"},
      {"bb:02", not_connected("bb:02", "", "192.168.12.20"), "No name (last had 192.168.12.20)"},
      {"bb:02", wifi("bb:02", -60), "No name (bb:02)"},
      {"aa:bb:cc:dd:ee:ff", std::nullopt, "No name (aa:bb:cc:dd:ee:ff)"},
      {"AA:01", std::nullopt, "No name (AA:01)"},  // names match the MAC byte for byte
  };
  for (const auto& c : cases) {
    // A null device stands for a MAC the box doesn't list.
    EXPECT_EQ(device_label(settings, c.mac, c.device ? &*c.device : nullptr), c.label) << c.label;
  }
}

TEST(Labels, ClockText) {
  const std::pair<std::pair<int, int>, std::string> cases[] = {
      {{0, 0}, "12:00 AM"},  {{0, 7}, "12:07 AM"},  {{9, 5}, "9:05 AM"},   {{11, 59}, "11:59 AM"},
      {{12, 0}, "12:00 PM"}, {{12, 30}, "12:30 PM"}, {{15, 5}, "3:05 PM"}, {{23, 59}, "11:59 PM"},
  };
  for (const auto& [time, text] : cases) {
    std::tm tm{};
    tm.tm_hour = time.first;
    tm.tm_min = time.second;
    // Seconds are dropped, not rounded: 12:30:59 still reads 12:30 PM.
    tm.tm_sec = 59;
    EXPECT_EQ(clock_text(tm), text);
  }
  // Without an argument the text depends on the moment of the run, so only its shape can be
  // checked.
  EXPECT_TRUE(std::regex_match(clock_text(), std::regex("(1[0-2]|[1-9]):[0-5][0-9] (AM|PM)"))) << clock_text();
}

TEST(Labels, SignalQuality) {
  // The pairs straddle the limits: -55 is the last very good, -67 the last good, -75 the last fair
  // and -82 the last weak.
  const std::pair<std::int32_t, std::string_view> cases[] = {
      {-1, "very good"}, {-55, "very good"}, {-56, "good"},  {-67, "good"},      {-68, "fair"},
      {-75, "fair"},     {-76, "weak"},      {-82, "weak"},  {-83, "very weak"}, {-149, "very weak"},
  };
  for (const auto& [dbm, word] : cases) EXPECT_EQ(signal_quality(dbm), word) << dbm;
}

}  // namespace
}  // namespace kestrin
