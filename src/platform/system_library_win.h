#pragma once
// DLLs the program loads itself when it first needs them, and their functions.

#include <windows.h>

namespace kestrin {

// A DLL from System32 only: one of the same name put beside the program never runs inside it
// (only the known DLLs are safe to import).
inline HMODULE load_system_library(const wchar_t* name) {
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A function of a loaded DLL as its own type, null when the DLL has none of that name.
template <typename Function>
Function function_of(HMODULE module, const char* name) {
  // Through void(*)(), which any function pointer type may be cast to without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace kestrin
