#pragma once
// What the checks make of the internet and of a weak signal over time: the internet out
// through several checks, or the box's signal weak for a long spell, and when each is over.
// Plain values in, one warning or none out, so that each rule is tested with a table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/signal.h"

namespace kestrin {

// Up: a probe passed. Out: the box answered and no probe did. Unknown: nothing was asked
// (the check is off, the box did not answer, no probe could be used).
enum class InternetState { unknown, up, out };

// Nothing asked gives unknown.
InternetState internet_state(const std::vector<bool>& verdicts);

// The history's "internet" column: "up", "out", or empty when unknown; and back (anything
// else reads as unknown).
std::string_view internet_column(InternetState state);
InternetState internet_state_of_column(std::string_view text);

// A warning a rule gives: one sentence, good or bad news.
struct InternetNotice {
  std::string text;
  bool good = false;
  friend bool operator==(const InternetNotice&, const InternetNotice&) = default;
};

// Kept between checks while the internet is out.
struct OutageWatch {
  std::optional<std::int64_t> out_since;  // UTC seconds of the first check that found it out
  std::string since_clock;                // that check's clock text ("3:05 PM")
  bool warned = false;                    // this outage was told
  friend bool operator==(const OutageWatch&, const OutageWatch&) = default;
};

// Takes one check (`now` in UTC seconds, `clock` its clock text): after the internet was out
// at every check for `warn_after_minutes`, "Your T-Mobile box has signal, but the internet
// isn't answering (since {time})." once; at the first check that finds it up after that,
// "The internet is back (it was out for {N} minutes).". An unknown check neither counts
// nor ends an outage.
std::optional<InternetNotice> watch_outage(OutageWatch& watch, InternetState state,
                                           std::int64_t now, std::string_view clock,
                                           std::uint32_t warn_after_minutes);

// "internet out since 3:05 PM" from the warning until the internet is up again.
std::optional<std::string> internet_out_text(const OutageWatch& watch);

// The better of the 5G and 4G bars of a reading that read the gateway (0 when the box has
// neither); nothing when the reading failed or says nothing usable.
std::optional<double> better_bars(const SignalReading& reading);

// Kept between checks while the signal is weak.
struct WeakSignalWatch {
  std::optional<std::int64_t> weak_since;  // UTC seconds of the spell's first weak check
  bool warned = false;                     // this spell was told
  int good_in_row = 0;                     // checks at or above the bars since
  friend bool operator==(const WeakSignalWatch&, const WeakSignalWatch&) = default;
};

struct WeakSignalSetting {
  std::uint32_t bars = 2;      // weak is below this
  std::uint32_t minutes = 10;  // for this long
};

// Takes one check's better bars (nothing when the box did not answer: neither counts nor
// resets). After every check for the set minutes found a signal below the set bars but
// present: "Your T-Mobile box's signal has been weak ({bars} bars) for {N} minutes.";
// after that, at the second check in a row at or above the bars: "Your T-Mobile box's
// signal is good again ({bars} bars).". A lost signal has its own warning and ends a spell.
std::optional<InternetNotice> watch_weak_signal(WeakSignalWatch& watch, std::optional<double> bars,
                                                std::int64_t now, const WeakSignalSetting& setting);

// "1 minute", "15 minutes".
std::string minutes_text(std::int64_t minutes);

}  // namespace kestrin
