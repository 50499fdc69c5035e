#pragma once
// Restarting the box by itself: daily at a set time, or after a long loss of both 5G and 4G,
// held back by guards that keep it out of a restart loop; and, once a restart was asked
// for, whether the box really restarted. Everything here is decided from plain values (the
// time now, the settings, the recent restart times, the readings), so that each rule is
// tested with a table of cases; the user interface only carries the decisions out.

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "gateway/http.h"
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

// One moment, both as the clock on the wall shows it (for the daily time, so that a change
// to or from daylight-saving time moves it with the wall clock) and as seconds since 1970
// in UTC (for every span of time: the loss, the guards, the confirmation).
struct Moment {
  std::int64_t utc = 0;
  LocalDate date;
  int minute_of_day = 0;  // 0..1439
};

// The moment from the seconds since 1970 and the local calendar and clock fields of it.
Moment moment_from(std::int64_t utc, const std::tm& local);
// Now, on the user's clock.
Moment moment_now();

// The guards, in the order they are looked at; the first that holds is the one told.
enum class RestartGuard {
  no_password,       // no router password stored
  password_refused,  // the box refused it at the last sign-in
  too_soon,          // less than 6 hours after the last automatic restart
  too_many,          // 3 automatic restarts in the last 24 hours
  just_up,           // the box has been up for less than 15 minutes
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
// A restart is confirmed or given up within this many seconds of the request.
inline constexpr std::int64_t kConfirmSeconds = 5 * 60;
// For this long after a request the box's missing signal is part of the restart itself.
inline constexpr std::int64_t kRestartQuietSeconds = 10 * 60;

// What the decision remembers from one check to the next (in memory only).
struct RestartMemory {
  std::optional<std::int64_t> lost_since;  // the first reading of the current loss of both
  std::optional<LocalDate> daily_done;     // the day whose daily restart was made or tried
};

// What the user interface knows besides the settings and the reading.
struct RestartSituation {
  bool password_stored = false;
  bool password_refused = false;  // at the last sign-in
  bool settings_open = false;
  bool settings_unsaved = false;
};

enum class RestartCause { daily, signal_lost, internet_out };

struct RestartDecision {
  std::optional<RestartCause> cause;  // a restart is due
  std::string why;  // "daily restart at 04:00", "no 5G or 4G signal for 15 minutes"
  std::optional<RestartGuard> held_by;
  bool restart() const { return cause && !held_by; }
};

// Takes one finished check's reading: counts a loss of both signals over the readings only (a
// reading that failed neither counts nor resets it), then says whether a restart is due and
// whether a guard holds it back. `restarts` are the recent automatic restart times.
RestartDecision decide_restart(RestartMemory& memory, const Moment& now, const Settings& settings,
                               std::span<const std::int64_t> restarts, const SignalReading& reading,
                               const RestartSituation& situation);

// The first guard that holds a restart back now, or nothing.
std::optional<RestartGuard> restart_guard(const Moment& now, std::span<const std::int64_t> restarts,
                                          const SignalReading& reading,
                                          const RestartSituation& situation);

// After the restart request: a request that was sent is recorded in the settings (the guards
// count it); either way the cause starts afresh, so a request the box refused is not asked
// again at every check.
void note_restart_request(RestartMemory& memory, Settings& settings,
                          const RestartDecision& decision, const Moment& now, bool sent);

// Whether the restart request reached the box: a 200 or 204, or an exchange the box broke
// off (boxes often drop the connection as they go down) after it had taken the sign-in.
// Otherwise the message for the user.
MaybeMessage restart_request_result(const Result<HttpReply>& answer);

// One restart request, made on a worker thread: a fresh sign-in, then the box settings
// dialog's own request, POST "/TMI/v1/gateway/reset?set=reboot".
struct RestartAttempt {
  bool sent = false;
  std::string message;  // why not, when not sent
};
RestartAttempt request_restart(const std::string& address, std::string_view password);

// A restart asked for and not yet confirmed.
struct PendingRestart {
  std::int64_t sent_at = 0;
  std::optional<double> up_time_before;  // of the last reading before the request
  bool went_away = false;                // a check could not read the box since
};

enum class RestartOutcome { waiting, back, not_restarted };

// Judges one reading after the request: a smaller upTime, or, when the box does not send
// one, the box gone and then back, means it restarted; a box back with its upTime still
// counting did not; nothing of either within kConfirmSeconds means it did not either.
RestartOutcome confirm_restart(PendingRestart& pending, const SignalReading& reading,
                               std::int64_t now);

// During the restart itself a box without signal is expected: no "lost" is taken from the
// reading (it reads as unknown), so change detection neither warns nor records it.
void quiet_lost_signal(SignalReading& reading);

// The texts. `why` is RestartDecision::why.
std::string guard_reason(RestartGuard guard);  // "the box settings are open"
std::string held_back_text(const std::string& why, RestartGuard guard);
std::string restarted_text(const std::string& why);  // the warning
std::string restart_failed_text(const std::string& why, const std::string& message);
inline constexpr char kBackAfterRestart[] = "Your T-Mobile box is back after its restart.";
inline constexpr char kDidNotRestart[] = "Your T-Mobile box didn't restart.";

// Days since 1970-01-01 of a calendar day (proleptic Gregorian), and back.
std::int64_t days_from_civil(const LocalDate& date);
LocalDate civil_from_days(std::int64_t days);

}  // namespace kestrin
