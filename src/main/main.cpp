#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "ui/app.h"
#include "platform/wide_win.h"

namespace {

// The command line as the program received it, its own path included.
std::vector<std::string> command_line_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(kestrin::to_utf8(argv[i]));
  LocalFree(argv);
  return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything else loads: every library loaded later, by the program or by Windows on
  // its behalf (the file dialog's, the sound's), comes from System32 and never from the
  // program's folder or the current folder, where anyone could have put a DLL of that name.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");
  kestrin::AppOptions options;
  options.arguments = command_line_arguments();
  return kestrin::run_program(options);
}
