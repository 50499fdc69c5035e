#include "autorestart/auto_restart.h"

#include <algorithm>

#include "base/text.h"
#include "gateway/sign_in.h"
#include "gateway/wifi.h"
#include "platform/local_time.h"

namespace kestrin {
namespace {

bool read_the_box(const SignalReading& reading) {
  return reading.has_5g.has_value() || reading.has_4g.has_value();
}

bool lost_both(const SignalReading& reading) {
  return reading.has_5g == false && reading.has_4g == false;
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

std::optional<RestartCause> due_cause(RestartMemory& memory, const Moment& now,
                                      const Settings& settings,
                                      std::span<const std::int64_t> restarts,
                                      const SignalReading& reading) {
  if (settings.restart_after_lost && memory.lost_since && lost_both(reading) &&
      now.utc - *memory.lost_since >=
          static_cast<std::int64_t>(*settings.restart_after_lost) * 60) {
    return RestartCause::signal_lost;
  }
  // The daily restart needs a box that answers: an unreachable one could not take it.
  if (settings.restart_daily && read_the_box(reading)) {
    const Occurrence occurrence = latest_occurrence(now, *settings.restart_daily);
    if (occurrence.minutes_since >= kDailyWindowMinutes) return std::nullopt;
    if (memory.daily_done == occurrence.date) return std::nullopt;
    // Made already before Kestrin itself was restarted (the times outlive it; the hour a
    // daylight-saving change may add or take does not matter at this distance).
    const std::int64_t occurred_at = now.utc - occurrence.minutes_since * 60;
    if (std::any_of(restarts.begin(), restarts.end(),
                    [&](std::int64_t t) { return t >= occurred_at; })) {
      memory.daily_done = occurrence.date;
      return std::nullopt;
    }
    return RestartCause::daily;
  }
  return std::nullopt;
}

std::optional<RestartGuard> holding_guard(const Moment& now, std::span<const std::int64_t> restarts,
                                          const SignalReading& reading,
                                          const RestartSituation& situation) {
  if (!situation.password_stored) return RestartGuard::no_password;
  if (situation.password_refused) return RestartGuard::password_refused;
  const auto recent = [&](std::int64_t span) {
    return static_cast<std::size_t>(std::count_if(
        restarts.begin(), restarts.end(), [&](std::int64_t t) { return now.utc - t < span; }));
  };
  if (recent(kMinimumRestartGap) > 0) return RestartGuard::too_soon;
  if (recent(kRestartCountSpan) >= kMostRestartsInSpan) return RestartGuard::too_many;
  if (reading.up_time && *reading.up_time < kMinimumUpTime) return RestartGuard::just_up;
  if (situation.settings_unsaved) return RestartGuard::settings_unsaved;
  if (situation.settings_open) return RestartGuard::settings_open;
  return std::nullopt;
}

}  // namespace

Moment moment_from(std::int64_t utc, const std::tm& local) {
  Moment moment;
  moment.utc = utc;
  moment.date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  moment.minute_of_day = local.tm_hour * 60 + local.tm_min;
  return moment;
}

Moment moment_now() {
  return moment_from(static_cast<std::int64_t>(std::time(nullptr)), local_time_now());
}

RestartDecision decide_restart(RestartMemory& memory, const Moment& now, const Settings& settings,
                               std::span<const std::int64_t> restarts, const SignalReading& reading,
                               const RestartSituation& situation) {
  // The loss is counted over readings only: a check that could not read the box says
  // nothing about its signal.
  if (read_the_box(reading)) {
    if (!lost_both(reading)) {
      memory.lost_since.reset();
    } else if (!memory.lost_since) {
      memory.lost_since = now.utc;
    }
  }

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

void note_restart_request(RestartMemory& memory, Settings& settings,
                          const RestartDecision& decision, const Moment& now, bool sent) {
  if (!decision.cause) return;
  if (sent) add_auto_restart(settings, now.utc);
  if (*decision.cause == RestartCause::daily) {
    if (settings.restart_daily)
      memory.daily_done = latest_occurrence(now, *settings.restart_daily).date;
  } else {
    memory.lost_since.reset();
  }
}

MaybeMessage restart_request_result(const Result<HttpReply>& answer) {
  if (!answer) return std::nullopt;  // broken off: the box was already going down
  return restart_from_answer(answer);
}

RestartAttempt request_restart(const std::string& address, std::string_view password) {
  const Result<std::string> token = sign_in(address, password);
  if (!token) return {false, token.message()};
  const Result<HttpReply> answer =
      box_request(address, "POST", "/TMI/v1/gateway/reset?set=reboot", token.value(), std::nullopt);
  if (MaybeMessage refused = restart_request_result(answer)) return {false, std::move(*refused)};
  return {true, ""};
}

RestartOutcome confirm_restart(PendingRestart& pending, const SignalReading& reading,
                               std::int64_t now) {
  const bool late = now - pending.sent_at >= kConfirmSeconds;
  if (!read_the_box(reading)) {
    pending.went_away = true;
    return late ? RestartOutcome::not_restarted : RestartOutcome::waiting;
  }
  if (pending.up_time_before && reading.up_time) {
    if (*reading.up_time < *pending.up_time_before) return RestartOutcome::back;
    // Gone and back with its clock still running: it was away, but not restarted.
    if (pending.went_away) return RestartOutcome::not_restarted;
  } else if (pending.went_away) {
    return RestartOutcome::back;
  }
  return late ? RestartOutcome::not_restarted : RestartOutcome::waiting;
}

std::optional<RestartGuard> restart_guard(const Moment& now, std::span<const std::int64_t> restarts,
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
    case RestartGuard::password_refused:
      return "the box didn't accept the router password at the last sign-in";
    case RestartGuard::too_soon:
      return "Kestrin restarted it less than 6 hours ago";
    case RestartGuard::too_many:
      return "Kestrin restarted it 3 times in the last 24 hours";
    case RestartGuard::just_up:
      return "it has been up for less than 15 minutes";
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

std::string restarted_text(const std::string& why) {
  return fill("Kestrin restarted your T-Mobile box ({}).", {why});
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
