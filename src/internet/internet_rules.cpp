#include "internet/internet_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text.h"

namespace kestrin {
namespace {

// The bars as the signal rows write them: "2 bars", "1 bars", "2.5 bars".
std::string bars_text(double bars) { return shortest_decimal(bars) + " bars"; }

std::optional<double> usable_bars(const std::optional<bool>& has, const SignalFigures& figures) {
  if (!has) return std::nullopt;
  if (!*has) return 0.0;
  if (!figures.bars || !std::isfinite(*figures.bars)) return std::nullopt;
  return std::max(0.0, *figures.bars);
}

}  // namespace

InternetState internet_state(const std::vector<bool>& verdicts) {
  if (verdicts.empty()) return InternetState::unknown;
  return std::find(verdicts.begin(), verdicts.end(), true) != verdicts.end() ? InternetState::up
                                                                             : InternetState::out;
}

std::string_view internet_column(InternetState state) {
  switch (state) {
    case InternetState::up:
      return "up";
    case InternetState::out:
      return "out";
    case InternetState::unknown:
      break;
  }
  return "";
}

InternetState internet_state_of_column(std::string_view text) {
  if (text == "up") return InternetState::up;
  if (text == "out") return InternetState::out;
  return InternetState::unknown;
}

std::string minutes_text(std::int64_t minutes) {
  return minutes == 1 ? "1 minute" : decimal(minutes) + " minutes";
}

std::optional<InternetNotice> watch_outage(OutageWatch& watch, InternetState state,
                                           std::int64_t now, std::string_view clock,
                                           std::uint32_t warn_after_minutes) {
  switch (state) {
    case InternetState::unknown:
      return std::nullopt;
    case InternetState::up: {
      const OutageWatch ended = std::exchange(watch, OutageWatch{});
      if (!ended.warned) return std::nullopt;
      // Whole minutes from the first check that found it out; a clock set back still tells 1.
      const std::int64_t minutes = std::max<std::int64_t>(1, (now - *ended.out_since) / 60);
      return InternetNotice{
          fill("The internet is back (it was out for {}).", {minutes_text(minutes)}), true};
    }
    case InternetState::out:
      break;
  }
  // A clock set back before the outage began would hold the warning back for that long: the
  // span starts again from here, its first time kept for the message.
  if (!watch.out_since || now < *watch.out_since) {
    if (!watch.out_since) watch.since_clock = std::string(clock);
    watch.out_since = now;
  }
  if (watch.warned || now - *watch.out_since < std::int64_t{warn_after_minutes} * 60)
    return std::nullopt;
  watch.warned = true;
  return InternetNotice{
      fill("Your T-Mobile box has signal, but the internet isn't answering (since {}).",
           {watch.since_clock}),
      false};
}

std::optional<std::string> internet_out_text(const OutageWatch& watch) {
  if (!watch.warned) return std::nullopt;
  return fill("internet out since {}", {watch.since_clock});
}

std::optional<double> better_bars(const SignalReading& reading) {
  const std::optional<double> g5 = usable_bars(reading.has_5g, reading.figures_5g);
  const std::optional<double> g4 = usable_bars(reading.has_4g, reading.figures_4g);
  if (!g5 && !g4) return std::nullopt;
  return std::max(g5.value_or(0.0), g4.value_or(0.0));
}

std::optional<InternetNotice> watch_weak_signal(WeakSignalWatch& watch, std::optional<double> bars,
                                                std::int64_t now,
                                                const WeakSignalSetting& setting) {
  if (!bars) return std::nullopt;
  if (*bars <= 0) {
    // Lost: that has its own warning. The spell is over, but not the trouble it told.
    watch.weak_since.reset();
    watch.good_in_row = 0;
    return std::nullopt;
  }
  if (*bars >= setting.bars) {
    watch.weak_since.reset();
    ++watch.good_in_row;
    if (!watch.warned || watch.good_in_row < 2) return std::nullopt;
    watch.warned = false;
    return InternetNotice{
        fill("Your T-Mobile box's signal is good again ({}).", {bars_text(*bars)}), true};
  }
  watch.good_in_row = 0;
  // A clock set back would hold the warning back for that long: the spell starts afresh.
  if (!watch.weak_since || now < *watch.weak_since) watch.weak_since = now;
  if (watch.warned || now - *watch.weak_since < std::int64_t{setting.minutes} * 60)
    return std::nullopt;
  watch.warned = true;
  return InternetNotice{fill("Your T-Mobile box's signal has been weak ({}) for {}.",
                             {bars_text(*bars), minutes_text(setting.minutes)}),
                        false};
}

}  // namespace kestrin
