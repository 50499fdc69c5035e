#pragma once
// The token of the last good sign-in, kept in memory only, so that a check or a box
// settings action signs in only when it has to: boxes hand out tokens for 15 minutes, and
// every sign-in is one more chance to meet a box that refuses or locks its sign-in. Shared
// by the check's worker and the box settings dialog; every member may be called from any
// thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kestrin {

class TokenKeeper {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Tests hand in a clock they move; everyone else keeps the system's.
  explicit TokenKeeper(Clock now = [] { return std::chrono::system_clock::now(); });
  ~TokenKeeper();  // wipes the token
  TokenKeeper(const TokenKeeper&) = delete;
  TokenKeeper& operator=(const TokenKeeper&) = delete;

  // The kept token, when it came from the box at `address` and is still good to use. A
  // token of another address (the router setting changed) is dropped.
  std::optional<std::string> token_for(const std::string& address);

  // Keeps the token of a good sign-in at `address` until 60 s before `expiration` (the
  // sign-in answer's, seconds since 1970, when there and in the future) and for 14 minutes
  // at most. Replaces (and wipes) any token kept before.
  void keep(const std::string& address, const std::string& token,
            std::optional<std::int64_t> expiration);

  // Drops and wipes the kept token. With `token`, only when that one is still kept (another
  // thread may have kept a newer one meanwhile).
  void drop();
  void drop(const std::string& token);

  static constexpr std::chrono::seconds kLongest{14 * 60};
  static constexpr std::chrono::seconds kMarginBeforeExpiry{60};

 private:
  void drop_locked();

  const Clock now_;
  std::mutex mutex_;
  std::string address_;
  std::string token_;  // empty: none kept
  std::chrono::system_clock::time_point kept_at_;
  std::chrono::system_clock::time_point good_until_;
};

}  // namespace kestrin
