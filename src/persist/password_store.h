#pragma once
// The router password, kept in the Windows Credential Manager for the current user as the
// generic credential "Kestrin router password" (user admin, the password's UTF-8 bytes).
// It is read afresh whenever it is needed and never kept, logged or written elsewhere.

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret_text.h"

namespace kestrin {

// The stored password, not trimmed; the empty text when none is stored or it cannot be
// read. Invalid UTF-8 reads with U+FFFD in its place.
SecretText read_router_password();

// Stores the text trimmed of white space; the same password as stored writes nothing, and
// an empty one removes the credential (a missing one counts as removed). On failure, the
// message for the user; nothing stored changes then.
MaybeMessage store_router_password(std::string_view typed);

}  // namespace kestrin
