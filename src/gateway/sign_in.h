#pragma once
// A fresh bearer token for one operation, in exchange for the box's admin password.

#include <string>
#include <string_view>

#include "base/result.h"
#include "gateway/http.h"

namespace kestrin {

// What the box's refusal of the password (401 or 403) tells the user.
inline constexpr std::string_view kPasswordRefused = "Your T-Mobile box didn't accept the router password.";

// POSTs the password to "/TMI/v1/auth/login"; gives the token (trimmed, never empty) or
// the message for the user. The request's copies of the password are wiped.
Result<std::string> sign_in(const std::string& address, std::string_view password);

// {"username":"admin","password":<the password as a JSON string>}, built in one buffer
// that never moves (so the caller can wipe the only copy).
std::string sign_in_body(std::string_view password);

// Judges the box's answer to the sign-in.
Result<std::string> token_from_answer(const Result<HttpReply>& answer);

}  // namespace kestrin
