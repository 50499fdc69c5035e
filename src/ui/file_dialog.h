#pragma once
// The system's file dialogs: open, asking for one file, and save.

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

// The system's save dialog (IFileSaveDialog), offering `file_name` and adding the first
// filter's extension (`extension`, without its dot) when the user types none. The chosen
// path, or nothing when the user cancelled or the dialog failed. It asks before replacing
// a file.
std::optional<std::string> pick_save_file(HWND owner, const FileDialogDesign& design,
                                          const char* file_name, const char* extension);

}  // namespace kestrin
