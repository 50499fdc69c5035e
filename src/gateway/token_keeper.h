#pragma once
// The token of the last good sign-in, kept in memory only, so that a check or a box
// settings action signs in only when it has to: boxes hand out tokens for 15 minutes, and
// every sign-in is one more chance to meet a box that refuses or locks its sign-in. Shared
// by the check's worker and the box settings dialog; every member may be called from any
// thread.
//
// The token's lifetime comes from the box's own clock (see token_lifetime in sign_in.h) and
// is counted on this PC's steady clock from the sign-in, so a box clock that is hours off
// changes nothing. One sign-in runs at a time: a thread that finds no token while another
// signs in waits for that sign-in and takes its outcome.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"

namespace kestrin {

class TokenKeeper {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Tests hand in a clock they move; everyone else keeps the steady one.
  explicit TokenKeeper(Clock now = [] { return std::chrono::steady_clock::now(); });
  ~TokenKeeper();  // wipes the token
  TokenKeeper(const TokenKeeper&) = delete;
  TokenKeeper& operator=(const TokenKeeper&) = delete;

  // The kept token, when it came from the box at `address` and is still good to use. A
  // token of another address (the router setting changed) is dropped.
  std::optional<std::string> token_for(const std::string& address);

  // Keeps the token of a good sign-in at `address` for its lifetime less 60 s, and for 14
  // minutes at most (also without a lifetime). Replaces (and wipes) any token kept before.
  void keep(const std::string& address, const std::string& token,
            std::optional<std::chrono::seconds> lifetime);

  // Drops and wipes the kept token. With `token`, only when that one is still kept (another
  // thread may have kept a newer one meanwhile).
  void drop();
  void drop(const std::string& token);

  // What a thread that needs a token does: use `token`, or take `failure` (the sign-in it
  // waited for failed), or sign in itself (`sign_in`) and then call `signed_in`.
  struct Claim {
    std::optional<std::string> token;
    std::optional<std::string> failure;
    bool sign_in = false;
    std::uint64_t generation = 0;  // of the stored password the sign-in goes with
  };
  Claim claim(const std::string& address);
  // The outcome of a claimed sign-in: a token is kept (unless a password was stored since
  // the claim), and the threads waiting for it go on.
  void signed_in(const Claim& claim, const std::string& address, const Result<std::string>& token,
                 std::optional<std::chrono::seconds> lifetime);

  // A password was stored anew: the kept token goes, and a sign-in still running with the
  // old one keeps nothing.
  void new_password();

  static constexpr std::chrono::seconds kLongest{14 * 60};
  static constexpr std::chrono::seconds kMarginBeforeExpiry{60};

 private:
  std::optional<std::string> token_locked(const std::string& address);
  void keep_locked(const std::string& address, const std::string& token,
                   std::optional<std::chrono::seconds> lifetime);
  void drop_locked();

  const Clock now_;
  std::mutex mutex_;
  std::condition_variable signed_in_;
  std::string address_;
  std::string token_;  // empty: none kept
  std::chrono::steady_clock::time_point kept_at_;
  std::chrono::steady_clock::time_point good_until_;
  std::uint64_t generation_ = 0;  // counts the passwords stored
  bool signing_in_ = false;       // a claimed sign-in runs
  std::uint64_t sign_ins_ = 0;    // claimed sign-ins finished
  std::string last_failure_;      // of the last finished one
};

}  // namespace kestrin
