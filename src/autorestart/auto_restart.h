#pragma once
// Restarting the box by itself: daily at a set time, or after a long loss of both 5G and 4G,
// held back by guards that keep it out of a restart loop; and, once a restart was asked
// for, whether the box really restarted. Everything here is decided from plain values (the
// time now, the settings, the recent restart times, the readings), so that each rule is
// tested with a table of cases; the user interface only carries the decisions out.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/hand_over.h"
#include "base/result.h"
#include "gateway/http.h"
#include "gateway/sign_in.h"
#include "gateway/signal.h"
#include "persist/settings.h"

namespace kestrin {

// A day on the user's calendar.
struct LocalDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

// One moment: as the clock on the wall shows it (for the daily time, so that a change to or
// from daylight-saving time moves it with the wall clock), as seconds since 1970 in UTC (for
// the restart times kept in the settings), and on a clock that only moves forward (for every
// span inside one run: the loss, the confirmation, the quiet time; setting the wall clock
// moves none of them).
struct Moment {
  std::int64_t utc = 0;
  LocalDate date;
  int minute_of_day = 0;  // 0..1439
  std::int64_t tick = 0;  // seconds on the steady clock
};

// The moment from the seconds since 1970, the local calendar and clock fields of it, and the
// steady clock.
Moment moment_from(std::int64_t utc, const std::tm& local, std::int64_t tick = 0);
// Now, on the user's clock.
Moment moment_now();
// A kept restart time on the user's clock (no steady time).
Moment moment_at(std::int64_t utc);

// Why a restart is due. The rule that counts an outage is the same for every kind of
// outage; each cause feeds it its own observations.
enum class RestartCause { daily, signal_lost, internet_out };

// What one check tells about an outage.
enum class Observation {
  unknown,  // the check could not tell (the box did not answer, or not in the usual shape)
  out,
  fine,
};

// One kind of outage followed over the checks.
struct Outage {
  std::optional<std::int64_t> since;      // steady seconds of the first check that found it
  std::optional<std::int64_t> last_seen;  // steady seconds of the last check that could tell
};

// Feeds one check into the outage: an unknown neither counts nor ends it; two checks further
// apart than `longest_gap` seconds (the PC slept, the box could not be read) make no outage
// between them, so it starts again at the later one.
void observe_outage(Outage& outage, Observation observation, std::int64_t tick,
                    std::int64_t longest_gap);
// The longest gap between two checks that still continues an outage of the set minutes:
// those minutes, but never less than two check periods, or checks made further apart than the
// set minutes (`every=600` against 5 minutes) could never see an outage last.
std::int64_t longest_outage_gap(std::uint32_t minutes, const Settings& settings);
// Whether the outage has lasted `seconds` (it goes on at `tick`).
bool outage_lasted(const Outage& outage, std::int64_t tick, std::int64_t seconds);

// Only an answer with a "signal" object tells about the signal: a lost signal is one that
// has neither 5G nor 4G there.
Observation signal_observation(const SignalReading& reading);

// The guards, in the order they are looked at; the first that holds is the one told.
enum class RestartGuard {
  no_password,       // no router password stored
  sign_in_locked,    // the box has locked its sign-in
  password_refused,  // the box refused it at the last sign-in
  too_soon,          // less than 6 hours after the last restart
  too_many,          // 3 restarts in the last 24 hours
  just_up,           // the box has been up for less than 15 minutes
  settings_busy,     // an action of the box settings dialog is still under way
  settings_open,     // the box settings dialog is open
  settings_unsaved,  // the box settings have unsaved changes
};

inline constexpr std::int64_t kMinimumRestartGap = 6 * 3600;
inline constexpr std::int64_t kRestartCountSpan = 24 * 3600;
inline constexpr std::size_t kMostRestartsInSpan = 3;
inline constexpr double kMinimumUpTime = 15 * 60;
// The daily restart is made by the first check that reads the box at or after the set time,
// as long as that is within this many minutes of it (a check comes at least once an hour
// while the program runs); later, the computer was off or asleep, and the day is missed.
inline constexpr int kDailyWindowMinutes = 120;
// A box still answering with its upTime counting this long after the request did not restart.
inline constexpr std::int64_t kConfirmSeconds = 5 * 60;
// A box gone away after the request has this long to come back.
inline constexpr std::int64_t kComeBackSeconds = 15 * 60;
// For this long after a request the box's missing signal is part of the restart itself.
inline constexpr std::int64_t kRestartQuietSeconds = 10 * 60;

// What the decision remembers from one check to the next (in memory only).
struct RestartMemory {
  Outage signal_loss;                   // of both 5G and 4G
  std::optional<LocalDate> daily_done;  // the day whose daily restart was made, tried or skipped
};

// What the user interface knows besides the settings and the reading.
struct RestartSituation {
  bool password_stored = false;
  bool password_refused = false;  // at the last sign-in
  bool sign_in_locked = false;    // at the last sign-in
  bool settings_busy = false;     // the dialog's read, save or restart is under way
  bool settings_open = false;
  bool settings_unsaved = false;
};

struct RestartDecision {
  std::optional<RestartCause> cause;  // a restart is due
  std::string why;  // "daily restart at 04:00", "no 5G or 4G signal for 15 minutes"
  std::optional<RestartGuard> held_by;
  bool restart() const { return cause && !held_by; }
};

// Takes one finished check's reading: follows the loss of both signals, then says whether a
// restart is due and whether a guard holds it back. `restarts` are the kept restart times
// (the program's and the user's); one later than now (the clock was set back) counts as now.
RestartDecision decide_restart(RestartMemory& memory, const Moment& now, const Settings& settings,
                               std::span<const Moment> restarts, const SignalReading& reading,
                               const RestartSituation& situation);

// After the restart request, sent or not: the cause starts afresh, so a request that did not
// go through is not asked again at every check.
void note_restart_request(RestartMemory& memory, const Settings& settings,
                          const RestartDecision& decision, const Moment& now);

// The first guard that holds a restart back now, or nothing.
std::optional<RestartGuard> restart_guard(const Moment& now, std::span<const Moment> restarts,
                                          const SignalReading& reading,
                                          const RestartSituation& situation);

// Before a restart request goes, its time is stored with the others and `save` writes the
// settings: a request is then never forgotten by an exit or a crash. When the save fails the
// times are put back as they were and the message says why: nothing may be sent then.
MaybeMessage keep_restart_time(Settings& settings, std::int64_t utc,
                               const std::function<MaybeMessage(const Settings&)>& save);

// The daily time was set or changed in the dialog: it counts from its next occurrence, never
// from one already past (a time set to 14:00 at 14:20 waits for tomorrow).
void note_daily_time_set(RestartMemory& memory, const Moment& now, int daily_minute);

// What became of one restart request.
enum class RestartFate {
  taken,          // 200 or 204, or the box broke the exchange off after the request went out
  answered,       // the box answered with another status; some boxes restart all the same
  unreachable,    // the request never got to the box (refused, timed out, no route)
  not_signed_in,  // the sign-in failed, so no request went
};
struct RestartAttempt {
  RestartFate fate = RestartFate::not_signed_in;
  std::string message;          // unreachable, not_signed_in: why
  std::uint32_t status = 0;     // answered: the status
  std::int64_t sent_after = 0;  // seconds from the start of the attempt to the request
  bool reached() const { return fate == RestartFate::taken || fate == RestartFate::answered; }
};

// Judges the restart request's exchange (the sign-in went through).
RestartAttempt restart_attempt_from(const Exchange& exchange);

// One restart request, made on a worker thread: the kept token or a fresh sign-in, then
// POST "/TMI/v1/gateway/reset?set=reboot".
RestartAttempt request_restart(const BoxAccess& box);

// Runs request_restart on a new detached thread, puts the attempt into the slot and then
// calls `finished` (on the worker thread; it must not block). False when no thread could be
// started.
using RestartSlot = HandOver<RestartAttempt>;
bool start_restart_worker(BoxAccess box, std::shared_ptr<RestartSlot> slot,
                          std::function<void()> finished);

// A restart asked for and not yet confirmed.
struct PendingRestart {
  std::int64_t sent_at = 0;              // steady seconds of the request
  std::optional<double> up_time_before;  // of the last reading before the request
  bool went_away = false;                // a check could not read the box since
};

enum class RestartOutcome { waiting, back, not_restarted, not_back };

// Judges one reading after the request: a smaller upTime, or, when the box does not send
// one, the box gone and then back, means it restarted. A box that kept answering with its
// upTime counting for kConfirmSeconds did not; a box gone away has kComeBackSeconds to
// come back; one that never went away and sends no upTime did not restart either by then.
RestartOutcome confirm_restart(PendingRestart& pending, const SignalReading& reading,
                               std::int64_t tick);

// During the restart itself a box without signal is expected: no "lost" is taken from the
// reading (it reads as unknown), so change detection neither warns nor records it.
void quiet_lost_signal(SignalReading& reading);

// The texts. `why` is RestartDecision::why.
std::string guard_reason(RestartGuard guard);  // "the box settings are open"
std::string held_back_text(const std::string& why, RestartGuard guard);
std::string not_saved_text(const std::string& why, const std::string& message);
std::string restarted_text(const std::string& why);  // the warning
std::string answered_text(std::uint32_t status);
std::string unreachable_text(const std::string& why, const std::string& message);
std::string restart_failed_text(const std::string& why, const std::string& message);
inline constexpr char kBackAfterRestart[] = "Your T-Mobile box is back after its restart.";
inline constexpr char kDidNotRestart[] = "Your T-Mobile box didn't restart.";
inline constexpr char kNotBack[] =
    "Your T-Mobile box hasn't come back within 15 minutes of its restart.";
inline constexpr char kRestartingAlready[] =
    "Kestrin is restarting your box already; wait for it to come back.";

// Days since 1970-01-01 of a calendar day (proleptic Gregorian), and back.
std::int64_t days_from_civil(const LocalDate& date);
LocalDate civil_from_days(std::int64_t days);

}  // namespace kestrin
