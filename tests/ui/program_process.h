#pragma once
// kestrin.exe started as a process of its own, the way the shell starts it, and found again
// through its windows.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {

inline constexpr wchar_t kMainTitle[] = L"T-Mobile Kestrin 1.1";

// The kestrin.exe of this build, or the one named by KESTRIN_PROGRAM (the release check
// runs the program cases on the program unpacked from the release zip).
std::string program_under_test();

// One started copy of the program, in its own folder as the current one; ended by force if
// a case leaves it running. It gets this process's environment as it is at the start.
class Running {
 public:
  // With `output`, the program's standard output and standard error both go to that file.
  Running(const std::filesystem::path& exe, const std::wstring& arguments,
          const std::filesystem::path& output = {});
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  bool started() const { return started_; }
  DWORD id() const { return info_.dwProcessId; }
  // Start-up is over once the program waits for input in its message loop.
  bool idle() const { return WaitForInputIdle(info_.hProcess, 20000) == 0; }
  // The exit code, once the process ended within the time limit.
  std::optional<DWORD> wait_for_exit(DWORD limit_ms = 15000) const;

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// Top-level windows of a process (0: of any) with a title (nullptr: any), visible or not.
std::vector<HWND> windows_of(DWORD process, const wchar_t* title);

// The running copy's main window once start-up is over, or nullptr (a failed expectation).
HWND main_window_of(const Running& program);

// Clicks "E&xit" in the main window, which must end the program with exit code 0.
void exit_through_button(const Running& program, HWND main);

}  // namespace kestrin::test
