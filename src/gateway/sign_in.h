#pragma once
// Bearer tokens in exchange for the box's admin password, and the requests that need one:
// a kept token is used while it is good, a new sign-in is made only without one, and a
// request the box refuses with 401 or 403 gets one more sign-in and is sent once more.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret_text.h"
#include "gateway/http.h"
#include "gateway/token_keeper.h"

namespace kestrin {

// What the box's refusal of the password (401 or 403) tells the user.
inline constexpr std::string_view kPasswordRefused = "Your T-Mobile box didn't accept the router password.";
// After repeated refused passwords some boxes lock their admin sign-in until they are
// powered off and on; the sign-in then gets a successful status with a "result" and no token.
inline constexpr std::string_view kSignInLocked =
    "Your T-Mobile box has locked its sign-in after too many wrong passwords; restarting the box "
    "(power off and on) unlocks it.";

// POSTs the password to "/TMI/v1/auth/login", only to the user's box (may_send_password);
// gives the token (trimmed, never empty) or the message for the user. The request's copies
// of the password and the answer's of the token are wiped.
Result<std::string> sign_in(const std::string& address, std::string_view password);

// {"username":"admin","password":<the password as a JSON string>}, built in one buffer
// that never moves (so the caller can wipe the only copy).
std::string sign_in_body(std::string_view password);

// Judges the box's answer to the sign-in.
Result<std::string> token_from_answer(const Result<HttpReply>& answer);
// The answer's "auth.expiration" (seconds since 1970), when it has a whole number there.
std::optional<std::int64_t> expiration_from_answer(const HttpReply& answer);
// How long the box means the token to last, on the box's own clock: "exp" less "iat" of a
// JWT token, else "expiration" less the answer's Date; nothing when it doesn't say.
std::optional<std::chrono::seconds> token_lifetime(std::string_view token, const HttpReply& answer);

// Everything a signed-in request needs.
struct BoxAccess {
  std::string address;                            // the router setting
  SecretText password;                            // as stored
  std::shared_ptr<TokenKeeper> tokens = nullptr;  // null: every request signs in afresh
};

// The kept token while it is good, else a new sign-in (kept when it worked; a refused or
// failed one drops the kept token). While another thread signs in, waits for its outcome.
Result<std::string> token_for(const BoxAccess& box);

// One request with a token, only to the user's box (may_send_password). A 401 or 403
// drops the token, signs in once more (one thread for all) and repeats the request once; a
// second refusal comes back as the box's answer.
Exchange signed_in_exchange(const BoxAccess& box, std::string_view method, std::string_view path,
                            const std::optional<std::string>& body);
Result<HttpReply> signed_in_request(const BoxAccess& box, std::string_view method,
                                    std::string_view path, const std::optional<std::string>& body);

}  // namespace kestrin
