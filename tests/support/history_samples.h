#pragma once
// Generated signal histories for the tests, the benchmarks and the screenshots: a week of
// checks with evening dips, a few losses of 5G, two spells without the box, two internet
// outages (36 minutes nine and a half hours before the end, 11 minutes three days before it)
// and the warnings those gave. The same arguments always give the same history.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "history/history_view.h"

namespace kestrin::test {

struct GeneratedHistory {
  std::int64_t end = 0;  // the time of the last check
  std::int64_t seconds = 7 * 86400;
  std::int64_t step = 60;     // between checks
  int offset_minutes = -480;  // Pacific time
};

inline std::vector<HistoryEntry> generated_history(const GeneratedHistory& g) {
  std::vector<HistoryEntry> entries;
  std::uint32_t random = 12345;
  const auto next = [&random] {
    random = random * 1664525u + 1013904223u;
    return static_cast<double>(random >> 8) / static_cast<double>(1u << 24);  // 0..1
  };
  const std::int64_t start = g.end - g.seconds;
  bool had_5g = true;
  bool phone_weak = false;
  bool tablet_gone = false;
  bool internet_was_out = false;
  std::int64_t internet_out_since = 0;  // the first check of the outage
  bool internet_warned = false;
  for (std::int64_t t = start + g.step; t <= g.end; t += g.step) {
    HistoryEntry e;
    e.time = t;
    e.offset_minutes = g.offset_minutes;
    const double day = static_cast<double>((t + g.offset_minutes * 60) % 86400) / 86400.0;
    // Evenings (around 8 PM) are busy: the signal dips.
    const double evening = std::exp(-std::pow((day - 0.83) * 9, 2));
    const std::int64_t hours_ago = (g.end - t) / 3600;
    // Two spells without the box (45 and 20 minutes), and 5G lost four times.
    const bool no_box = (hours_ago >= 52 && hours_ago < 53 && (g.end - t) % 3600 < 2700) ||
                        (hours_ago == 5 && (g.end - t) % 3600 < 1200);
    const bool lost_5g = (hours_ago >= 30 && hours_ago < 32) ||
                         (hours_ago >= 100 && hours_ago < 103) || hours_ago == 140 ||
                         ((g.end - t) / 60 >= 20 && (g.end - t) / 60 < 28);
    if (no_box) {
      e.failure = "Your T-Mobile box at 192.168.12.1 couldn't be reached (connection refused).";
      e.watched = {{"02:00:00:00:a0:02", std::nullopt, false},
                   {"02:00:00:00:a0:03", std::nullopt, false}};
      entries.push_back(std::move(e));
      continue;
    }
    if (lost_5g) {
      e.g5.bars = 0;
    } else {
      const double rsrp =
          -92 - 14 * evening + 3 * (next() - 0.5) + 2 * std::sin(static_cast<double>(t) / 30000);
      e.g5 = {std::round(std::clamp(4.5 + (rsrp + 95) / 6, 1.0, 5.0)),
              std::round(rsrp),
              std::round((16 - 10 * evening + 5 * (next() - 0.5)) * 2) / 2,
              std::round(-9 - 4 * evening),
              "n41",
              "411"};
    }
    const double rsrp4 = -104 - 6 * evening + 5 * (next() - 0.5);
    e.g4 = {std::round(std::clamp(3.5 + (rsrp4 + 104) / 8, 1.0, 5.0)),
            std::round(rsrp4),
            std::round((9 - 6 * evening + 4 * (next() - 0.5)) * 2) / 2,
            -11,
            "b66 and b2",
            "310463"};
    e.devices = 7;
    const std::int32_t phone =
        static_cast<std::int32_t>(std::lround(-60 - 14 * evening + 4 * (next() - 0.5)));
    const bool tablet_away = hours_ago % 37 == 12;
    e.watched = {{"02:00:00:00:a0:02", phone, false},
                 {"02:00:00:00:a0:03",
                  tablet_away ? std::nullopt : std::optional<std::int32_t>(-55), tablet_away}};
    if (had_5g != !lost_5g) {
      e.warnings.push_back(lost_5g ? "Your T-Mobile box lost its 5G signal."
                                   : "Your T-Mobile box has its 5G signal back (4 bars).");
      had_5g = !lost_5g;
    }
    if (!phone_weak && phone < -70) {
      e.warnings.push_back("Mia's phone's Wi-Fi signal is weak (" + std::to_string(phone) + ").");
      phone_weak = true;
    } else if (phone_weak && phone >= -67) {
      e.warnings.push_back("Mia's phone's Wi-Fi signal is good again (" + std::to_string(phone) +
                           ").");
      phone_weak = false;
    }
    // The internet out while the box keeps its signal, up at every other check it answered;
    // the warning after 3 minutes and the one when it is back.
    const std::int64_t minutes_ago = (g.end - t) / 60;
    const bool internet_out =
        (minutes_ago >= 560 && minutes_ago <= 595) || (minutes_ago >= 4561 && minutes_ago <= 4571);
    e.internet = internet_out ? InternetState::out : InternetState::up;
    if (internet_out) {
      if (!internet_was_out) internet_out_since = t;
      internet_was_out = true;
      if (!internet_warned && t - internet_out_since >= 180) {
        const std::string moment = moment_text(internet_out_since, g.offset_minutes);
        e.warnings.push_back(
            "Your T-Mobile box has signal, but the internet isn't answering (since " +
            moment.substr(moment.find(", ") + 2) + ").");
        internet_warned = true;
      }
    } else if (internet_was_out) {
      if (internet_warned) {
        e.warnings.push_back("The internet is back (it was out for " +
                             std::to_string((t - internet_out_since) / 60) + " minutes).");
      }
      internet_was_out = false;
      internet_warned = false;
    }
    if (tablet_away != tablet_gone) {
      e.warnings.push_back(tablet_away ? "Kitchen tablet dropped off the Wi-Fi."
                                       : "Kitchen tablet is back on the Wi-Fi (-55).");
      tablet_gone = tablet_away;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace kestrin::test
