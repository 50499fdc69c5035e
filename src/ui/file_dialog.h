#pragma once
// The system's file-open dialog, asking for one file.

#include <windows.h>

#include <optional>
#include <span>
#include <string>

namespace kestrin {

struct FileFilter {
  const char* name;      // UTF-8, "Sound files"
  const char* patterns;  // "*.wav;*.mp3"
};

struct FileDialogDesign {
  const char* title;                    // UTF-8
  std::span<const FileFilter> filters;  // the first one is selected
};

// Runs the dialog as a modal dialog of `owner` (its own message loop runs meanwhile): one
// file, file-system items only. The file's full path in UTF-8, or nothing when the user
// cancelled, the dialog failed or its answer holds no file-system path.
std::optional<std::string> pick_file(HWND owner, const FileDialogDesign& design);

}  // namespace kestrin
