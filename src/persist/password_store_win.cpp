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

// Copies of the password are wiped before their memory goes back to the heap.
struct WipedText {
  std::string text;
  ~WipedText() { SecureZeroMemory(text.data(), text.size()); }
};

}  // namespace

std::string read_router_password() {
  UniqueCredential credential;
  if (!CredReadW(kTarget, CRED_TYPE_GENERIC, 0, credential.put())) return {};
  const std::string_view blob(reinterpret_cast<const char*>(credential.get()->CredentialBlob),
                              credential.get()->CredentialBlobSize);
  return decode_utf8_lossy(blob);
}

MaybeMessage store_router_password(std::string_view typed) {
  const WipedText valid{decode_utf8_lossy(typed)};
  const WipedText password{std::string(trim(valid.text))};
  if (const WipedText stored{read_router_password()}; stored.text == password.text)
    return std::nullopt;

  if (password.text.empty()) {
    if (CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND)
      return std::nullopt;
    return "Your router password could not be removed from Windows Credential Manager.";
  }

  CREDENTIALW credential{};
  credential.Flags = 0;
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(kTarget);
  credential.CredentialBlobSize = static_cast<DWORD>(password.text.size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(password.text.data()));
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
