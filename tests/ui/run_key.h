#pragma once
// The current user's Run key as Windows sees it, read and changed behind the program's back.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {

// The text of the "T-Mobile Kestrin" value, or nothing when there is none. Fails the test
// when the value is there with another type than REG_SZ or without its terminating NUL.
std::optional<std::wstring> run_value();
void remove_run_value();

// The arguments Windows makes of a command line, the program's path first.
std::vector<std::wstring> split_command_line(const std::wstring& command);

// While it lives, the Run key refuses to be written: nobody may set a value in it.
class RunKeyRefused {
 public:
  RunKeyRefused();
  ~RunKeyRefused();
  RunKeyRefused(const RunKeyRefused&) = delete;
  RunKeyRefused& operator=(const RunKeyRefused&) = delete;

 private:
  std::vector<BYTE> old_security_;
};

}  // namespace kestrin::test
