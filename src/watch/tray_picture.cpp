/*
 * Works out the tray icon's picture and tip from the signal reading and the watch state. The bar
 * counts are parsed back out of the reading's text lines, so they depend on the wording of those
 * lines. The views for a missing password and for a finished check pass through one helper that
 * cuts the tip to the shell's limit.
 */
#include "watch/tray_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "base/unicode.h"
#include "watch/device_list.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

constexpr char kName[] = "T-Mobile Kestrin";
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // one UTF-16 unit

std::string bars_text(int bars) {
  if (bars == 0) return "none";
  return bars == 1 ? "1 bar" : fill("{} bars", {decimal(bars)});
}

// "Mia's phone weak, Tablet not on the Wi-Fi." for the watched devices that are not good.
std::string device_trouble(const WatchState& state) {
  std::string text;
  for (const std::string& mac : state.settings.watch) {
    const auto known = state.device_states.find(mac);
    // A watched device with no recorded state yet is left out rather than reported as trouble.
    if (known == state.device_states.end() || known->second == DeviceState::good) continue;
    std::string label = device_label(state.settings, mac, find_device(state.box_devices, mac));
    // A name may hold a line break, which would split the tip.
    std::replace_if(
        label.begin(), label.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (!text.empty()) text += ", ";
    text += label + (known->second == DeviceState::weak ? " weak" : " not on the Wi-Fi");
  }
  return text.empty() ? text : text + ".";
}

TrayView finished(TrayPicture picture, const std::string& tip) {
  return {picture, cut_to_utf16_units(tip, kTrayTipUnits)};
}

}  // namespace

int bars_of_line(std::string_view line) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return 0;
  const std::string_view rest = line.substr(colon + 2);
  double bars = 0;
  // For "T-Mobile 5G signal: 2.5 bars, RSRP -95" this reads 2.5 and leaves `end` at " bars, RSRP
  // -95". A "none" line fails here and gives 0.
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), bars);
  if (error != std::errc{} ||
      std::string_view(end, rest.data() + rest.size()).substr(0, 5) != " bars")
    return 0;
  // from_chars also accepts "inf" and "nan", and converting those to int would be undefined.
  if (!std::isfinite(bars) || bars < 0) return 0;
  return static_cast<int>(std::min(5.0, std::floor(bars)));
}

// Remembers the last cut that leaves one unit free for the ellipsis. With 5 units, "abcdefg" fills
// up at "e", overflows at "f" and becomes "abcd…"; "abcde" fits and comes back whole.
std::string cut_to_utf16_units(std::string_view text, std::size_t units) {
  std::size_t used = 0;
  std::size_t pos = 0;
  std::size_t fits_with_ellipsis = 0;  // bytes that leave room for the ellipsis
  while (pos < text.size()) {
    std::size_t next = pos;
    // UTF-16 stores code points from 0x10000 up as two units, so they count double and are kept or
    // dropped whole.
    const std::size_t width = next_code_point(text, next) >= 0x10000 ? 2 : 1;
    if (used + width > units) return std::string(text.substr(0, fits_with_ellipsis)) + kEllipsis;
    used += width;
    if (used <= units - 1) fits_with_ellipsis = next;
    pos = next;
  }
  return std::string(text);
}

TrayView tray_view_at_start() { return {TrayPicture{}, kName}; }

TrayView tray_view_without_password() {
  return finished({TrayLook::no_contact}, fill("{}: needs your router password.", {kName}));
}

TrayView tray_view_after_check(const SignalReading& signal, bool password_refused,
                               const WatchState& state, std::string_view clock) {
  if (!signal.has_5g || signal.lines.size() < 2) {
    return finished({TrayLook::no_contact},
                    fill("{}: your box didn't answer at {}.", {kName, clock}));
  }
  const int bars_5g = *signal.has_5g ? bars_of_line(signal.lines[0]) : 0;
  const int bars_4g = signal.has_4g.value_or(false) ? bars_of_line(signal.lines[1]) : 0;
  TrayPicture picture{TrayLook::signal, std::max(bars_5g, bars_4g)};
  // An unknown 4G presence counts as absent here.
  if (!*signal.has_5g && !signal.has_4g.value_or(false)) picture.look = TrayLook::no_service;
  // A tie goes to 5G, and zero bars carry no mark. With 2 bars of 5G and 3 of 4G the picture shows
  // 3 bars marked 4G.
  if (picture.bars > 0) picture.mark = bars_5g >= bars_4g ? SignalMark::five_g : SignalMark::four_g;

  std::string tip = fill("{}: 5G {}, 4G {}", {kName, bars_text(bars_5g), bars_text(bars_4g)});
  if (const auto out = internet_out_text(state.outage)) {
    picture.internet_out = true;
    tip += ", " + *out;
  }
  tip += ".";
  // A refused password means this check read no device list, so the refusal takes the place of the
  // device trouble and the warning badge stays off.
  if (password_refused) {
    tip += " Your box refused the router password.";
  } else if (const std::string trouble = device_trouble(state); !trouble.empty()) {
    picture.warning = true;
    tip += " " + trouble;
  }
  return finished(picture, tip);
}

}  // namespace kestrin
