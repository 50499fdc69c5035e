#include <windows.h>

#include <string>

#include "base/text.h"
#include "persist/start_with_windows.h"
#include "platform/executable.h"

namespace kestrin {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"T-Mobile Kestrin";

}  // namespace

MaybeMessage set_start_with_windows(bool on) {
  if (!on) {
    // Nothing to report: a value that is not there is as good as removed.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
    return std::nullopt;
  }
  const auto program = executable_path();
  if (!program) return "The program couldn't find its own file, so it can't start with Windows.";
  // The quotes keep a path with spaces one argument, so Windows starts the program with
  // the single argument "--tray".
  const std::wstring command = L"\"" + program->native() + L"\" --tray";
  const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  // Creates the Run key when it is missing and replaces an earlier value of that name.
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, REG_SZ, command.c_str(), bytes);
  if (status != ERROR_SUCCESS) {
    return fill("Windows wouldn't let the program start with it (error {}).",
                {decimal(static_cast<std::int64_t>(status))});
  }
  return std::nullopt;
}

}  // namespace kestrin
