/*
 * Guards one token with one mutex and lets one thread at a time sign in for all. A caller goes
 * through claim, which hands it a token, a failure or the job of signing in; that job must end in
 * signed_in, since nothing else clears signing_in_ and waiters would block. The _locked methods
 * expect mutex_ to be held already.
 */
#include "gateway/token_keeper.h"

#include <algorithm>

#include "base/secret_text.h"

namespace kestrin {

TokenKeeper::TokenKeeper(Clock now) : now_(std::move(now)) {}

TokenKeeper::~TokenKeeper() { drop_locked(); }

std::optional<std::string> TokenKeeper::token_for(const std::string& address) {
  std::lock_guard lock(mutex_);
  return token_locked(address);
}

std::optional<std::string> TokenKeeper::token_locked(const std::string& address) {
  if (token_.empty()) return std::nullopt;
  const auto now = now_();
  // The end is exclusive: a token kept at 100 s for 840 s is good at 939 s and dropped at 940 s.
  if (address != address_ || now < kept_at_ || now >= good_until_) {
    drop_locked();
    return std::nullopt;
  }
  return token_;
}

void TokenKeeper::keep(const std::string& address, const std::string& token,
                       std::optional<std::chrono::seconds> lifetime) {
  std::lock_guard lock(mutex_);
  keep_locked(address, token, lifetime);
}

void TokenKeeper::keep_locked(const std::string& address, const std::string& token,
                              std::optional<std::chrono::seconds> lifetime) {
  drop_locked();
  // A lifetime that is no lifetime (none, or negative) gets the longest keep.
  const std::chrono::seconds usable = lifetime && *lifetime > std::chrono::seconds(0)
                                          ? std::min(*lifetime - kMarginBeforeExpiry, kLongest)
                                          : kLongest;
  // A 900 s lifetime gives 840 s of use; one of 45 s gives -15, so nothing is kept, though the old
  // token is already gone.
  if (token.empty() || usable <= std::chrono::seconds(0)) return;
  const auto now = now_();
  address_ = address;
  token_ = token;
  kept_at_ = now;
  good_until_ = now + usable;
}

void TokenKeeper::drop() {
  std::lock_guard lock(mutex_);
  drop_locked();
}

void TokenKeeper::drop(const std::string& token) {
  std::lock_guard lock(mutex_);
  if (token_ == token) drop_locked();
}

TokenKeeper::Claim TokenKeeper::claim(const std::string& address) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (std::optional<std::string> kept = token_locked(address))
      return {std::move(kept), std::nullopt};
    if (!signing_in_) break;
    // Bounded by the other sign-in's own limits: it ends one way or the other.
    const std::uint64_t waiting_for = sign_ins_;
    // Waits on the counter, not on signing_in_: another thread may claim the next sign-in before
    // this one wakes, and the flag would be true again.
    signed_in_.wait(lock, [&] { return sign_ins_ != waiting_for; });
    if (std::optional<std::string> kept = token_locked(address))
      return {std::move(kept), std::nullopt};
    // With neither token nor failure, as after a password change, the loop starts over and this
    // thread may claim the sign-in itself.
    if (!last_failure_.empty()) return {std::nullopt, last_failure_};
  }
  signing_in_ = true;
  return {std::nullopt, std::nullopt, true, generation_};
}

void TokenKeeper::signed_in(const Claim& claim, const std::string& address,
                            const Result<std::string>& token,
                            std::optional<std::chrono::seconds> lifetime) {
  {
    std::lock_guard lock(mutex_);
    if (claim.generation == generation_) {
      if (token) {
        keep_locked(address, *token, lifetime);
      } else {
        drop_locked();
      }
    }
    // A sign-in with an old password tells the waiters nothing: they sign in again.
    last_failure_ = token || claim.generation != generation_ ? "" : token.message();
    signing_in_ = false;
    ++sign_ins_;
  }
  signed_in_.notify_all();
}

void TokenKeeper::new_password() {
  std::lock_guard lock(mutex_);
  ++generation_;
  drop_locked();
}

// An empty token_ marks that none is kept; the two times may stay stale because token_locked tests
// the token first.
void TokenKeeper::drop_locked() {
  wipe_string(token_);
  address_.clear();
}

}  // namespace kestrin
