/*
 * Checks the tray icon's picture and tip, which are made from a signal reading and the WatchState
 * together. Tests that need judged devices run apply_check_result first, since
 * tray_view_after_check takes the device states from the state and the bars from the reading it is
 * given. The last tests cover the two helpers underneath: cutting a text to a number of UTF-16
 * units, and reading the bars out of a signal line.
 */
#include "watch/tray_picture.h"

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "builders.h"
#include "watch/change_detection.h"

namespace kestrin {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TrayPicture and outside the unnamed one below. The casts are there because scoped enums can't be
// streamed.
void PrintTo(const TrayPicture& p, std::ostream* out) {
  *out << "look " << int(p.look) << ", " << p.bars << " bars, mark " << int(p.mark)
       << (p.warning ? ", warning" : "");
}

namespace {

using test::check;
using test::check_without_list;
using test::failed_signal;
using test::signal_bars;
using test::wifi;

constexpr TrayLook kSignal = TrayLook::signal;
constexpr TrayLook kNoContact = TrayLook::no_contact;

// Builds a reading from raw line texts, for values such as fractions. Each flag is true unless its
// line is exactly "none", so "0.5 bars" still counts as having that technology.
SignalReading reading(std::string line_5g, std::string line_4g) {
  return {{"T-Mobile 5G signal: " + line_5g, "T-Mobile 4G signal: " + line_4g},
          line_5g != "none",
          line_4g != "none"};
}

TEST(TrayPicture, FollowsTheSignalOfTheCheck) {
  struct Case {
    SignalReading signal;
    TrayPicture picture;
    std::string tip;
  };
  // The technology with more bars gives the picture its bars and its mark, and 5G wins a tie: 2
  // against 3 shows 4G, 3 against 3 shows 5G. Half a bar rounds down to 0 and loses its mark, but
  // keeps the signal look, because the technology is there.
  const Case cases[] = {
      {signal_bars(4, 0),
       {kSignal, 4, SignalMark::five_g},
       "T-Mobile Kestrin: 5G 4 bars, 4G none."},
      {signal_bars(2, 3),
       {kSignal, 3, SignalMark::four_g},
       "T-Mobile Kestrin: 5G 2 bars, 4G 3 bars."},
      {signal_bars(3, 3),
       {kSignal, 3, SignalMark::five_g},
       "T-Mobile Kestrin: 5G 3 bars, 4G 3 bars."},
      {signal_bars(0, 1), {kSignal, 1, SignalMark::four_g}, "T-Mobile Kestrin: 5G none, 4G 1 bar."},
      {signal_bars(5, 0),
       {kSignal, 5, SignalMark::five_g},
       "T-Mobile Kestrin: 5G 5 bars, 4G none."},
      // Neither technology: a badge of its own, not five empty bars.
      {signal_bars(0, 0),
       {TrayLook::no_service, 0, SignalMark::none},
       "T-Mobile Kestrin: 5G none, 4G none."},
      // Rounded down, at most five.
      {reading("2.5 bars, RSRP -95", "2 bars"),
       {kSignal, 2, SignalMark::five_g},
       "T-Mobile Kestrin: 5G 2 bars, 4G 2 bars."},
      {reading("0.5 bars", "none"),
       {kSignal, 0, SignalMark::none},
       "T-Mobile Kestrin: 5G none, 4G none."},
      {reading("7 bars, band n41", "none"),
       {kSignal, 5, SignalMark::five_g},
       "T-Mobile Kestrin: 5G 5 bars, 4G none."},
      {failed_signal(), {kNoContact}, "T-Mobile Kestrin: your box didn't answer at 3:05 PM."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    WatchState state;
    // The result goes into the state first, as in a real check, so the view describes the same
    // check as its signal.
    apply_check_result(state, check(c.signal, {}), "3:05 PM");
    const TrayView view = tray_view_after_check(c.signal, false, state, "3:05 PM");
    EXPECT_EQ(view.picture, c.picture);
    EXPECT_EQ(view.tip, c.tip);
  }
}

TEST(TrayPicture, WatchedDevicesWeakOrGoneGetTheDot) {
  WatchState state;
  // Against this limit -50 is good and -80 is weak.
  state.settings.weaker_than = -70;
  for (const char* mac : {"aa:01", "bb:02", "cc:03"}) set_watched(state.settings, mac, true);
  set_name(state.settings, "aa:01", "Mia's phone");
  set_name(state.settings, "cc:03", "Tab\nlet");
  const std::vector<BoxDevice> all_good = {wifi("aa:01", -50), wifi("bb:02", -50, "laptop"),
                                           wifi("cc:03", -50)};
  apply_check_result(state, check(signal_bars(4, 0), all_good), "3:00 PM");
  TrayView view = tray_view_after_check(signal_bars(4, 0), false, state, "3:00 PM");
  EXPECT_FALSE(view.picture.warning);
  EXPECT_EQ(view.tip, "T-Mobile Kestrin: 5G 4 bars, 4G none.");

  // aa:01 is now below the limit and cc:03 is missing from the list, so both are named in the tip.
  // bb:02 is still good and is left out.
  apply_check_result(state,
                     check(signal_bars(4, 0), {wifi("aa:01", -80), wifi("bb:02", -50, "laptop")}),
                     "3:05 PM");
  view = tray_view_after_check(signal_bars(4, 0), false, state, "3:05 PM");
  EXPECT_EQ(view.picture, (TrayPicture{kSignal, 4, SignalMark::five_g, true}));
  EXPECT_EQ(view.tip,
            "T-Mobile Kestrin: 5G 4 bars, 4G none. Mia's phone weak, Tab let not on the Wi-Fi.");

  // A list that could not be read keeps what the last one said.
  apply_check_result(
      state, check_without_list(signal_bars(2, 0), "Your T-Mobile box didn't answer."), "3:10 PM");
  // The state still holds the weak and the missing device from 3:05 PM, so the dot stays.
  EXPECT_TRUE(tray_view_after_check(signal_bars(2, 0), false, state, "3:10 PM").picture.warning);
  // A refused password says so instead, without a dot: the devices are not known.
  view = tray_view_after_check(signal_bars(2, 0), true, state, "3:10 PM");
  EXPECT_EQ(view.picture, (TrayPicture{kSignal, 2, SignalMark::five_g, false}));
  EXPECT_EQ(view.tip,
            "T-Mobile Kestrin: 5G 2 bars, 4G none. Your box refused the router password.");
  // Unreachable: no dot, no stale devices.
  view = tray_view_after_check(failed_signal(), false, state, "3:15 PM");
  // The state was not changed for this view and still holds the troubled devices, so it is the
  // failed signal that hides them.
  EXPECT_EQ(view.picture, TrayPicture{kNoContact});

  // A new list with both devices back in order clears the dot.
  apply_check_result(state, check(signal_bars(4, 0), all_good), "3:20 PM");
  EXPECT_FALSE(tray_view_after_check(signal_bars(4, 0), false, state, "3:20 PM").picture.warning);
}

TEST(TrayPicture, StartAndNoPassword) {
  EXPECT_EQ(tray_view_at_start(), (TrayView{TrayPicture{}, "T-Mobile Kestrin"}));
  // Before the first check nothing is known about the signal, so the picture is the program's own
  // icon and not an empty signal.
  EXPECT_EQ(tray_view_at_start().picture.look, TrayLook::program_icon);
  EXPECT_EQ(tray_view_without_password(),
            (TrayView{TrayPicture{kNoContact}, "T-Mobile Kestrin: needs your router password."}));
}

// Each name takes 42 UTF-16 units, the phone sign counting as two, so the four names alone need
// 168 and the tip has to be cut.
TEST(TrayPicture, LongTipsAreCutWithinTheShellsField) {
  WatchState state;
  std::string long_names;
  for (const char* mac : {"aa:01", "bb:02", "cc:03", "dd:04"}) {
    set_watched(state.settings, mac, true);
    set_name(state.settings, mac,
             std::string("Phone \xF0\x9F\x93\xB1 of someone with a long name ") + mac);
    // The judgement is written straight into the state; no check is needed for the tip to name the
    // device.
    state.device_states[mac] = DeviceState::weak;
  }
  const TrayView view = tray_view_after_check(signal_bars(4, 0), false, state, "3:05 PM");
  const std::u16string units = utf8_to_utf16(view.tip);
  EXPECT_LE(units.size(), kTrayTipUnits);
  EXPECT_GE(units.size(), kTrayTipUnits - 1);  // a two-unit character may leave one unit free
  // The ellipsis is a single UTF-16 unit and counts towards the limit.
  EXPECT_EQ(units.back(), u'\u2026');
  // The tip is cut by UTF-16 units but kept as UTF-8, so a cut in the middle of a character would
  // show up here.
  EXPECT_TRUE(is_valid_utf8(view.tip));
}

TEST(TrayPicture, CutCountsUtf16Units) {
  const std::string phone = "\xF0\x9F\x93\xB1";  // two units
  struct Case {
    std::string text;
    std::size_t units;
    std::string cut;
  };
  // A text that fits is left alone. Otherwise the ellipsis takes one unit of the limit: of 5
  // units, 4 are left for text. "abc", the phone and "d" make 6 units; the phone would end at the
  // fifth, so it goes as a whole and the result is only 4 units long.
  const Case cases[] = {
      {"abcde", 5, "abcde"},
      {"abcdef", 5, "abcd\xE2\x80\xA6"},
      {"abc" + phone, 5, "abc" + phone},
      {"abcd" + phone, 5, "abcd\xE2\x80\xA6"},
      {"ab" + phone + "cd", 5, "ab" + phone + "\xE2\x80\xA6"},
      {"abc" + phone + "d", 5, "abc\xE2\x80\xA6"},  // the pair is never split
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_to_utf16_units(c.text, c.units), c.cut) << c.text;
}

TEST(TrayPicture, BarsOfALine) {
  // The digit in "5G" must not be taken for the number of bars.
  EXPECT_EQ(bars_of_line("T-Mobile 5G signal: 4 bars, RSRP -95"), 4);
  EXPECT_EQ(bars_of_line("T-Mobile 4G signal: 1 bars"), 1);
  EXPECT_EQ(bars_of_line("T-Mobile 4G signal: 4.99 bars"), 4);
  EXPECT_EQ(bars_of_line("T-Mobile 4G signal: 12 bars"), 5);
  EXPECT_EQ(bars_of_line("T-Mobile 5G signal: none"), 0);
  EXPECT_EQ(bars_of_line("T-Mobile signal: couldn't be read from your box."), 0);
  // A number without the word "bars" after it doesn't count.
  EXPECT_EQ(bars_of_line("T-Mobile 5G signal: 4, RSRP"), 0);
  EXPECT_EQ(bars_of_line(""), 0);
}

}  // namespace
}  // namespace kestrin
