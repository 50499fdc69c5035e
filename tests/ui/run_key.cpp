/*
 * Reads, deletes and locks one value of the current user's Run key through the registry API
 * itself, so that a test compares what is really stored. Failed registry calls mostly show up as
 * test failures at the point of the call. The refusing object swaps the key's access list in its
 * constructor and puts the saved one back in its destructor, so two of them must end in reverse
 * order.
 */
#include "ui/run_key.h"

#include <shellapi.h>

#include <gtest/gtest.h>

namespace kestrin::test {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"T-Mobile Kestrin";

HKEY open_run_key(REGSAM access) {
  HKEY key = nullptr;
  // Created when missing, as on a fresh Windows account.
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, access, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  return key;
}

}  // namespace

std::optional<std::wstring> run_value() {
  HKEY key = nullptr;
  // Also taken when the key may not be read, as under an empty access list, so an empty result
  // alone does not prove the value is absent.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The raw bytes as stored: RegGetValueW would add a missing NUL itself.
  DWORD type = 0;
  DWORD bytes = 0;
  std::optional<std::wstring> data;
  if (RegQueryValueExW(key, kValueName, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
    data.emplace(bytes / sizeof(wchar_t), L'\0');
    EXPECT_EQ(RegQueryValueExW(key, kValueName, nullptr, &type,
                               reinterpret_cast<BYTE*>(data->data()), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The stored size counts the terminating NUL, and nothing after it.
    EXPECT_EQ(bytes % sizeof(wchar_t), 0u);
    // "ab" is stored as 6 bytes, so size 3 with the NUL at index 2. The check for empty comes
    // first because npos equals 0 - 1 and would pass.
    EXPECT_TRUE(!data->empty() && data->find(L'\0') == data->size() - 1);
    if (!data->empty() && data->back() == L'\0') data->pop_back();
  }
  RegCloseKey(key);
  return data;
}

void remove_run_value() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName); }

std::vector<std::wstring> split_command_line(const std::wstring& command) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(command.c_str(), &count);
  std::vector<std::wstring> result(arguments, arguments + (arguments ? count : 0));
  LocalFree(arguments);
  return result;
}

RunKeyRefused::RunKeyRefused() {
  HKEY key = open_run_key(READ_CONTROL | WRITE_DAC);
  DWORD size = 0;
  // With no buffer this call only reports the size needed.
  RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  old_security_.resize(size);
  EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, old_security_.data(), &size),
            ERROR_SUCCESS);
  // An empty access list grants nothing to anyone.
  SECURITY_DESCRIPTOR refused;
  InitializeSecurityDescriptor(&refused, SECURITY_DESCRIPTOR_REVISION);
  ACL empty;
  InitializeAcl(&empty, sizeof(empty), ACL_REVISION);
  // TRUE with a real, empty list refuses access; a null list would grant it to everyone.
  SetSecurityDescriptorDacl(&refused, TRUE, &empty, FALSE);
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &refused), ERROR_SUCCESS);
  RegCloseKey(key);
}

RunKeyRefused::~RunKeyRefused() {
  // The key's owner may always change its access list.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, WRITE_DAC, &key) != ERROR_SUCCESS) {
    ADD_FAILURE() << "the Run key could not be given its rights back";
    return;
  }
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, old_security_.data()), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace kestrin::test
