#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

#include "base/text.h"
#include "base/unicode.h"
#include "persist/password_store.h"
#include "platform/handle_win.h"

namespace kestrin {
namespace {

constexpr wchar_t kTarget[] = L"Kestrin router password";
constexpr wchar_t kUserName[] = L"admin";

// The text as valid UTF-8 (U+FFFD for invalid bytes), with no copy left behind.
SecretText valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return SecretText(bytes);
  SecretText text;
  text.reserve(3 * bytes.size());  // U+FFFD takes three bytes, one bad byte at least
  std::string one;                 // one character at a time, inside the string object
  for (std::size_t pos = 0; pos < bytes.size();) {
    one.clear();
    append_utf8(one, next_code_point(bytes, pos));
    text.append(one);
  }
  wipe_string(one);
  return text;
}

}  // namespace

SecretText read_router_password() {
  UniqueCredential credential;
  if (!CredReadW(kTarget, CRED_TYPE_GENERIC, 0, credential.put())) return {};
  CREDENTIALW& read = *credential.get();
  SecretText password =
      valid_utf8(std::string_view(reinterpret_cast<const char*>(read.CredentialBlob), read.CredentialBlobSize));
  // CredFree gives the blob back to the heap as it is.
  SecureZeroMemory(read.CredentialBlob, read.CredentialBlobSize);
  return password;
}

MaybeMessage store_router_password(std::string_view typed) {
  const SecretText valid = valid_utf8(typed);
  const SecretText password(trim(valid.view()));
  if (read_router_password() == password) return std::nullopt;

  if (password.empty()) {
    if (CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND)
      return std::nullopt;
    return "Your router password could not be removed from Windows Credential Manager.";
  }

  CREDENTIALW credential{};
  credential.Flags = 0;
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(kTarget);
  credential.CredentialBlobSize = static_cast<DWORD>(password.size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(password.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = const_cast<wchar_t*>(kUserName);
  if (!CredWriteW(&credential, 0)) {
    const DWORD error = GetLastError();
    return fill("Your router password could not be saved in Windows Credential Manager (error {}).",
                {decimal(static_cast<std::uint64_t>(error))});
  }
  return std::nullopt;
}

}  // namespace kestrin
