#include "gateway/token_keeper.h"

#include <algorithm>

#include "base/secret_text.h"

namespace kestrin {

TokenKeeper::TokenKeeper(Clock now) : now_(std::move(now)) {}

TokenKeeper::~TokenKeeper() { drop_locked(); }

std::optional<std::string> TokenKeeper::token_for(const std::string& address) {
  std::lock_guard lock(mutex_);
  if (token_.empty()) return std::nullopt;
  const auto now = now_();
  // A clock set back past the sign-in can no longer tell the token's age.
  if (address != address_ || now < kept_at_ || now >= good_until_) {
    drop_locked();
    return std::nullopt;
  }
  return token_;
}

void TokenKeeper::keep(const std::string& address, const std::string& token,
                       std::optional<std::int64_t> expiration) {
  std::lock_guard lock(mutex_);
  drop_locked();
  const auto now = now_();
  auto good_until = now + kLongest;
  // An expiration later than the longest keep changes nothing (and a wild one could not be
  // held as a time point).
  const auto now_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (expiration && *expiration > now_seconds &&
      *expiration <= now_seconds + kLongest.count() + 3600) {
    const std::chrono::system_clock::time_point expires{std::chrono::seconds(*expiration)};
    good_until = std::min(good_until, expires - kMarginBeforeExpiry);
  }
  if (token.empty() || good_until <= now) return;
  address_ = address;
  token_ = token;
  kept_at_ = now;
  good_until_ = good_until;
}

void TokenKeeper::drop() {
  std::lock_guard lock(mutex_);
  drop_locked();
}

void TokenKeeper::drop(const std::string& token) {
  std::lock_guard lock(mutex_);
  if (token_ == token) drop_locked();
}

void TokenKeeper::drop_locked() {
  wipe_string(token_);
  address_.clear();
}

}  // namespace kestrin
