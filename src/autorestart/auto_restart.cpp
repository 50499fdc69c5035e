#include "autorestart/auto_restart.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>

#include "base/secret_text.h"
#include "base/text.h"
#include "gateway/sign_in.h"
#include "gateway/wifi.h"
#include "platform/local_time.h"
#include "platform/thread.h"

namespace kestrin {
namespace {

bool read_the_box(const SignalReading& reading) {
  return reading.has_5g.has_value() || reading.has_4g.has_value();
}

// Wall-clock minutes from one local day and minute to another (a day always counts as
// 1440 minutes: the daily time follows the wall clock across a daylight-saving change).
std::int64_t wall_minutes_between(const LocalDate& from_date, int from_minute,
                                  const LocalDate& to_date, int to_minute) {
  return (days_from_civil(to_date) - days_from_civil(from_date)) * 1440 + (to_minute - from_minute);
}

// The day and the wall-clock minutes since the set time's latest occurrence at or before now.
struct Occurrence {
  LocalDate date;
  std::int64_t minutes_since = 0;
};

Occurrence latest_occurrence(const Moment& now, int daily_minute) {
  LocalDate date = now.date;
  if (now.minute_of_day < daily_minute) date = civil_from_days(days_from_civil(now.date) - 1);
  return {date, wall_minutes_between(date, daily_minute, now.date, now.minute_of_day)};
}

// A kept time later than now was stored before the clock was set back: it counts as now.
const Moment& no_later_than_now(const Moment& kept, const Moment& now) {
  return kept.utc > now.utc ? now : kept;
}

std::optional<RestartCause> due_cause(RestartMemory& memory, const Moment& now,
                                      const Settings& settings, std::span<const Moment> restarts,
                                      const SignalReading& reading) {
  if (settings.restart_after_lost && signal_observation(reading) == Observation::out &&
      outage_lasted(memory.signal_loss, now.tick,
                    static_cast<std::int64_t>(*settings.restart_after_lost) * 60)) {
    return RestartCause::signal_lost;
  }
  // The daily restart needs a box that answers: an unreachable one could not take it.
  if (settings.restart_daily && read_the_box(reading)) {
    const Occurrence occurrence = latest_occurrence(now, *settings.restart_daily);
    if (occurrence.minutes_since >= kDailyWindowMinutes) return std::nullopt;
    if (memory.daily_done == occurrence.date) return std::nullopt;
    // Made already before Kestrin itself was restarted (the times outlive it), or by the
    // user: told by the restart's own day and minute on the wall clock, never by seconds.
    const bool made = std::any_of(restarts.begin(), restarts.end(), [&](const Moment& kept) {
      const Moment& at = no_later_than_now(kept, now);
      return wall_minutes_between(occurrence.date, *settings.restart_daily, at.date,
                                  at.minute_of_day) >= 0;
    });
    if (made) {
      memory.daily_done = occurrence.date;
      return std::nullopt;
    }
    return RestartCause::daily;
  }
  return std::nullopt;
}

std::optional<RestartGuard> holding_guard(const Moment& now, std::span<const Moment> restarts,
                                          const SignalReading& reading,
                                          const RestartSituation& situation) {
  if (!situation.password_stored) return RestartGuard::no_password;
  if (situation.sign_in_locked) return RestartGuard::sign_in_locked;
  if (situation.password_refused) return RestartGuard::password_refused;
  const auto recent = [&](std::int64_t span) {
    return static_cast<std::size_t>(std::count_if(
        restarts.begin(), restarts.end(),
        [&](const Moment& t) { return now.utc - no_later_than_now(t, now).utc < span; }));
  };
  if (recent(kMinimumRestartGap) > 0) return RestartGuard::too_soon;
  if (recent(kRestartCountSpan) >= kMostRestartsInSpan) return RestartGuard::too_many;
  if (reading.up_time && *reading.up_time < kMinimumUpTime) return RestartGuard::just_up;
  if (situation.settings_busy) return RestartGuard::settings_busy;
  if (situation.settings_unsaved) return RestartGuard::settings_unsaved;
  if (situation.settings_open) return RestartGuard::settings_open;
  return std::nullopt;
}

std::int64_t steady_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Moment moment_from(std::int64_t utc, const std::tm& local, std::int64_t tick) {
  Moment moment;
  moment.utc = utc;
  moment.date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  moment.minute_of_day = local.tm_hour * 60 + local.tm_min;
  moment.tick = tick;
  return moment;
}

Moment moment_now() {
  return moment_from(static_cast<std::int64_t>(std::time(nullptr)), local_time_now(),
                     steady_seconds());
}

Moment moment_at(std::int64_t utc) { return moment_from(utc, local_time_at(utc)); }

void observe_outage(Outage& outage, Observation observation, std::int64_t tick,
                    std::int64_t longest_gap) {
  if (observation == Observation::unknown) return;
  const bool gap = outage.last_seen && tick - *outage.last_seen > longest_gap;
  outage.last_seen = tick;
  if (observation == Observation::fine) {
    outage.since.reset();
  } else if (!outage.since || gap) {
    outage.since = tick;
  }
}

std::int64_t longest_outage_gap(std::uint32_t minutes, const Settings& settings) {
  return std::max<std::int64_t>(std::int64_t{minutes} * 60, std::int64_t{settings.every} * 2);
}

bool outage_lasted(const Outage& outage, std::int64_t tick, std::int64_t seconds) {
  return outage.since && tick - *outage.since >= seconds;
}

Observation signal_observation(const SignalReading& reading) {
  if (!reading.signal_object || !reading.has_5g || !reading.has_4g) return Observation::unknown;
  return !*reading.has_5g && !*reading.has_4g ? Observation::out : Observation::fine;
}

RestartDecision decide_restart(RestartMemory& memory, const Moment& now, const Settings& settings,
                               std::span<const Moment> restarts, const SignalReading& reading,
                               const RestartSituation& situation) {
  // A gap longer than the set minutes between two readings is no loss (without the setting
  // the loss is followed all the same, so that turning it on counts a loss under way).
  const std::int64_t longest_gap = settings.restart_after_lost
                                       ? longest_outage_gap(*settings.restart_after_lost, settings)
                                       : std::numeric_limits<std::int64_t>::max();
  observe_outage(memory.signal_loss, signal_observation(reading), now.tick, longest_gap);

  RestartDecision decision;
  decision.cause = due_cause(memory, now, settings, restarts, reading);
  if (!decision.cause) return decision;
  decision.why =
      *decision.cause == RestartCause::daily
          ? fill("daily restart at {}", {restart_daily_text(*settings.restart_daily)})
          : fill("no 5G or 4G signal for {} minutes", {decimal(*settings.restart_after_lost)});
  decision.held_by = holding_guard(now, restarts, reading, situation);
  return decision;
}

void note_restart_request(RestartMemory& memory, const Settings& settings,
                          const RestartDecision& decision, const Moment& now) {
  if (!decision.cause) return;
  if (*decision.cause == RestartCause::daily) {
    if (settings.restart_daily)
      memory.daily_done = latest_occurrence(now, *settings.restart_daily).date;
  } else if (*decision.cause == RestartCause::signal_lost) {
    memory.signal_loss.since.reset();
  }
}

MaybeMessage keep_restart_time(Settings& settings, std::int64_t utc,
                               const std::function<MaybeMessage(const Settings&)>& save) {
  std::vector<std::int64_t> before = settings.auto_restarts;
  add_auto_restart(settings, utc);
  MaybeMessage failed = save(settings);
  if (failed) settings.auto_restarts = std::move(before);
  return failed;
}

void note_daily_time_set(RestartMemory& memory, const Moment& now, int daily_minute) {
  const LocalDate past = latest_occurrence(now, daily_minute).date;
  // A day already done stays done (a restart at 04:00 and the time moved to 05:00 at 04:30).
  if (!memory.daily_done || days_from_civil(*memory.daily_done) < days_from_civil(past))
    memory.daily_done = past;
}

RestartAttempt restart_attempt_from(const Exchange& exchange) {
  RestartAttempt attempt;
  if (!exchange.request_sent) {
    attempt.fate = RestartFate::unreachable;
    attempt.message = exchange.reply ? std::string() : exchange.reply.message();
    return attempt;
  }
  // Boxes often drop the connection, or garble the answer, as they go down.
  if (!exchange.reply || exchange.reply->status == 200 || exchange.reply->status == 204) {
    attempt.fate = RestartFate::taken;
    return attempt;
  }
  attempt.fate = RestartFate::answered;
  attempt.status = exchange.reply->status;
  return attempt;
}

RestartAttempt request_restart(const BoxAccess& box) {
  const auto started = std::chrono::steady_clock::now();
  // Signed in first on its own, so that a refused sign-in is told apart from a box that the
  // request itself could not reach; the keeper hands the token on to the request.
  Result<std::string> token = token_for(box);
  if (!token) return {RestartFate::not_signed_in, token.message()};
  wipe_string(*token);
  const auto before_request = std::chrono::steady_clock::now();
  RestartAttempt attempt = restart_attempt_from(restart_box_exchange(box));
  // A refusal of the token was answered with one more sign-in; a refused one is told as such.
  if (attempt.fate == RestartFate::unreachable &&
      (attempt.message == kPasswordRefused || attempt.message == kSignInLocked)) {
    attempt.fate = RestartFate::not_signed_in;
  }
  attempt.sent_after =
      std::chrono::duration_cast<std::chrono::seconds>(before_request - started).count();
  return attempt;
}

bool start_restart_worker(BoxAccess box, std::shared_ptr<RestartSlot> slot,
                          std::function<void()> finished) {
  try {
    std::thread([box = std::move(box), slot = std::move(slot),
                 finished = std::move(finished)]() mutable {
      RestartAttempt attempt = request_restart(box);
      box.password = SecretText();  // wiped before the result goes
      slot->put(std::move(attempt));
      finished();
      release_unused_stack();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;  // no thread could be started: tried again at a later check
  }
}

RestartOutcome confirm_restart(PendingRestart& pending, const SignalReading& reading,
                               std::int64_t tick) {
  const std::int64_t since_request = tick - pending.sent_at;
  if (!read_the_box(reading)) {
    pending.went_away = true;
    return since_request >= kComeBackSeconds ? RestartOutcome::not_back : RestartOutcome::waiting;
  }
  if (reading.up_time) {
    // A box up for less time than before (or, without a figure from before, for less time
    // than since the request) started after the request.
    const bool restarted = pending.up_time_before
                               ? *reading.up_time < *pending.up_time_before
                               : *reading.up_time < static_cast<double>(since_request);
    if (restarted) return RestartOutcome::back;
    // Answering with its clock counting: a check it missed on the way decides nothing.
    return since_request >= kConfirmSeconds ? RestartOutcome::not_restarted
                                            : RestartOutcome::waiting;
  }
  // Without an upTime only going away and coming back tell; a box that never went away in
  // all the time a restart may take did not restart.
  if (pending.went_away) return RestartOutcome::back;
  return since_request >= kComeBackSeconds ? RestartOutcome::not_restarted
                                           : RestartOutcome::waiting;
}

std::optional<RestartGuard> restart_guard(const Moment& now, std::span<const Moment> restarts,
                                          const SignalReading& reading,
                                          const RestartSituation& situation) {
  return holding_guard(now, restarts, reading, situation);
}

void quiet_lost_signal(SignalReading& reading) {
  if (reading.has_5g == false) reading.has_5g.reset();
  if (reading.has_4g == false) reading.has_4g.reset();
}

std::string guard_reason(RestartGuard guard) {
  switch (guard) {
    case RestartGuard::no_password:
      return "no router password is stored";
    case RestartGuard::sign_in_locked:
      return "the box has locked its sign-in";
    case RestartGuard::password_refused:
      return "the box didn't accept the router password at the last sign-in";
    case RestartGuard::too_soon:
      return "Kestrin restarted it less than 6 hours ago";
    case RestartGuard::too_many:
      return "Kestrin restarted it 3 times in the last 24 hours";
    case RestartGuard::just_up:
      return "it has been up for less than 15 minutes";
    case RestartGuard::settings_busy:
      return "the box settings are still waiting for the box";
    case RestartGuard::settings_open:
      return "the box settings are open";
    case RestartGuard::settings_unsaved:
      return "the box settings have unsaved changes";
  }
  return "";
}

std::string held_back_text(const std::string& why, RestartGuard guard) {
  return fill("Kestrin didn't restart your T-Mobile box ({}) because {}.",
              {why, guard_reason(guard)});
}

std::string not_saved_text(const std::string& why, const std::string& message) {
  // The message is a sentence of its own: its full stop goes.
  const std::string reason =
      message.ends_with('.') ? message.substr(0, message.size() - 1) : message;
  return fill(
      "Kestrin didn't restart your T-Mobile box ({}) because Kestrin couldn't save the time of "
      "the restart ({}).",
      {why, reason});
}

std::string restarted_text(const std::string& why) {
  return fill("Kestrin restarted your T-Mobile box ({}).", {why});
}

std::string answered_text(std::uint32_t status) {
  return fill("Kestrin asked your T-Mobile box to restart, and it answered {}.", {decimal(status)});
}

std::string unreachable_text(const std::string& why, const std::string& message) {
  return fill("Kestrin couldn't reach your T-Mobile box to restart it ({}): {}", {why, message});
}

std::string restart_failed_text(const std::string& why, const std::string& message) {
  return fill("Kestrin couldn't restart your T-Mobile box ({}): {}", {why, message});
}

// Howard Hinnant's days_from_civil and civil_from_days.
std::int64_t days_from_civil(const LocalDate& date) {
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (date.month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

LocalDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

}  // namespace kestrin
