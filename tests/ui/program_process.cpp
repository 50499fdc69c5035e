/*
 * Starts a program as a separate process and drives it from outside, through its process handle
 * and its windows. A Running object owns the handles, and the functions below borrow it to find
 * the main window by polling and to end the program with a posted click. Problems there are
 * reported as test failures at the point where they occur.
 */
#include "ui/program_process.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/handle_win.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {

std::string program_under_test() {
  const char* chosen = std::getenv("KESTRIN_PROGRAM");
  // A variable that is set but empty counts as not set.
  std::string path = chosen && *chosen ? chosen : KESTRIN_EXE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Unix paths under Wine
  return path;
}

Running::Running(const std::filesystem::path& exe, const std::wstring& arguments,
                 const std::filesystem::path& output) {
  std::wstring command = L"\"" + exe.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  UniqueKernelHandle file;
  if (!output.empty()) {
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    HANDLE opened = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // `started_` stays false, so the destructor has no handles to close.
    if (opened == INVALID_HANDLE_VALUE) return;  // not started
    file.reset(opened);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = file.get();
    startup.hStdError = file.get();
  }
  // CreateProcessW may write to the command line, hence the non-const buffer. Handles are
  // inherited only when there is an output file; this process's own handle to it closes as the
  // constructor returns.
  started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, file ? TRUE : FALSE, 0,
                            nullptr, exe.parent_path().c_str(), &startup, &info_) != FALSE;
}

Running::~Running() {
  if (!started_) return;
  // A wait of 0 only asks whether the process still runs. TerminateProcess returns before the
  // process is gone, so a second wait follows.
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 10000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

std::optional<DWORD> Running::wait_for_exit(DWORD limit_ms) const {
  if (WaitForSingleObject(info_.hProcess, limit_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::vector<HWND> windows_of(DWORD process, const wchar_t* title) {
  struct Search {
    DWORD process;
    const wchar_t* title;
    std::vector<HWND> found;
  } search{process, title, {}};
  // EnumWindows returns only after the last callback, so `search` can live on the stack. Titles
  // are compared by their first 127 characters.
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        if ((s->process == 0 || owner == s->process) &&
            (!s->title || s->title == std::wstring(text))) {
          s->found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND main_window_of(const Running& program) {
  EXPECT_TRUE(program.idle());
  HWND main = nullptr;
  EXPECT_TRUE(pump_until(
      [&] {
        const std::vector<HWND> found = windows_of(program.id(), kMainTitle);
        main = found.empty() ? nullptr : found.front();
        return main != nullptr;
      },
      20s));
  return main;
}

void exit_through_button(const Running& program, HWND main) {
  HWND exit = FindWindowExW(main, nullptr, L"Button", L"E&xit");
  ASSERT_NE(exit, nullptr);
  // Posted rather than sent, so this thread doesn't block until the other process has handled the
  // click.
  PostMessageW(exit, BM_CLICK, 0, 0);
  EXPECT_EQ(program.wait_for_exit(), 0u);
}

}  // namespace kestrin::test
