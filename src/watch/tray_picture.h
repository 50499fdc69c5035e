#pragma once
// What the notification-area icon shows after each check: a description of the picture,
// which the Windows layer draws, and the tip that says the same in words.

#include <cstddef>
#include <string>
#include <string_view>

#include "gateway/signal.h"
#include "watch/watch_state.h"

namespace kestrin {

enum class TrayLook {
  program_icon,  // before the first check
  signal,        // rising bars, the better technology's mark, perhaps a warning dot
  no_contact,    // empty bars with a cross: the box didn't answer, or there is no password
  no_service,    // empty bars with a crossed ring: the box answered with neither 5G nor 4G
};

enum class SignalMark { none, five_g, four_g };

struct TrayPicture {
  TrayLook look = TrayLook::program_icon;
  int bars = 0;                        // 0 to 5 filled bars (signal look only)
  SignalMark mark = SignalMark::none;  // drawn only where there is room for it
  // The badges, each in a corner of its own.
  bool warning = false;  // a watched device is weak or gone
  bool internet_out = false;  // the box answers but the internet does not (a "!" badge)
  friend bool operator==(const TrayPicture&, const TrayPicture&) = default;
};

struct TrayView {
  TrayPicture picture;
  std::string tip;  // at most kTrayTipUnits UTF-16 units
  friend bool operator==(const TrayView&, const TrayView&) = default;
};

// The shell shows 127 units of a tip (its field holds 128 with the closing NUL).
inline constexpr std::size_t kTrayTipUnits = 127;

// Before the first check: the program's own icon and its name.
TrayView tray_view_at_start();

// No router password is stored, so no check can read anything.
TrayView tray_view_without_password();

// After a check has been taken into `state`: `signal` is that check's reading,
// `password_refused` whether the box refused the password, `clock` the time to show.
TrayView tray_view_after_check(const SignalReading& signal, bool password_refused,
                               const WatchState& state, std::string_view clock);

// Whole bars of a signal line ("T-Mobile 5G signal: 2.5 bars, RSRP -95" gives 2), 0 to 5;
// 0 for a "none" line or anything else.
int bars_of_line(std::string_view line);

// The text cut to at most `units` UTF-16 units, ending in "…" when it was cut, never
// between the two units of one character.
std::string cut_to_utf16_units(std::string_view text, std::size_t units);

}  // namespace kestrin
