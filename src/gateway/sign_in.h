#pragma once
// A fresh bearer token for one operation, in exchange for the box's admin password.

#include <string>

#include "base/result.h"
#include "gateway/http.h"

namespace kestrin {

// POSTs the password to "/TMI/v1/auth/login"; gives the token (trimmed, never empty) or
// the message for the user.
Result<std::string> sign_in(const std::string& address, const std::string& password);

// {"username":"admin","password":<the password as a JSON string>}
std::string sign_in_body(const std::string& password);

// Judges the box's answer to the sign-in.
Result<std::string> token_from_answer(const Result<HttpReply>& answer);

}  // namespace kestrin
