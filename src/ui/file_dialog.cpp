/*
 * Runs the system's open and save dialogs through COM and gives back the chosen path as UTF-8.
 * Both functions create their dialog object, turn the design's filters into wide text, apply the
 * shared setup and then show the dialog modally. Any failing step ends in an empty result, the
 * same as a cancelled dialog, and the handle types release what was obtained so far.
 */
#include "ui/file_dialog.h"

#include <shobjidl.h>

#include <vector>

#include "platform/handle_win.h"
#include "platform/wide_win.h"
#include "ui/com.h"

namespace kestrin {
namespace {

// UniqueHandle takes a plain function as its release step, so the member call Release needs this
// wrapper.
inline void release_com(IUnknown* object) { object->Release(); }
inline void free_com_text(PWSTR text) { free_com_memory(text); }

using UniqueFileDialog = UniqueHandle<IFileOpenDialog*, &release_com>;
using UniqueSaveDialog = UniqueHandle<IFileSaveDialog*, &release_com>;
using UniqueShellItem = UniqueHandle<IShellItem*, &release_com>;
using UniqueComText = UniqueHandle<PWSTR, &free_com_text>;

// The filters point into `texts`, which must live until the dialog is done.
std::vector<COMDLG_FILTERSPEC> filter_specs(const FileDialogDesign& design,
                                            std::vector<std::wstring>& texts) {
  // Room for both strings of every filter is made first, so one filter reserves two. Without it
  // emplace_back could move the strings and leave the pointers already in `filters` dangling,
  // above all for short texts stored inside the string object.
  texts.reserve(design.filters.size() * 2);
  std::vector<COMDLG_FILTERSPEC> filters;
  for (const FileFilter& filter : design.filters) {
    const std::wstring& name = texts.emplace_back(to_wide(filter.name));
    const std::wstring& patterns = texts.emplace_back(to_wide(filter.patterns));
    filters.push_back({name.c_str(), patterns.c_str()});
  }
  return filters;
}

// What both dialogs share: their options, title and file types (the first one chosen).
bool set_up(IFileDialog* dialog, const FileDialogDesign& design,
            const std::vector<COMDLG_FILTERSPEC>& filters, FILEOPENDIALOGOPTIONS add,
            FILEOPENDIALOGOPTIONS remove) {
  // The dialog's own default options are read and kept. `remove` is applied last, so a flag in
  // both sets ends up cleared.
  FILEOPENDIALOGOPTIONS options = 0;
  return SUCCEEDED(dialog->GetOptions(&options)) &&
         SUCCEEDED(dialog->SetOptions((options | add) & ~remove)) &&
         SUCCEEDED(dialog->SetTitle(to_wide(design.title).c_str())) &&
         SUCCEEDED(dialog->SetFileTypes(static_cast<UINT>(filters.size()), filters.data())) &&
         SUCCEEDED(dialog->SetFileTypeIndex(1));  // counted from 1
}

// Shows the dialog; the chosen file's path, or nothing.
std::optional<std::string> chosen_path(IFileDialog* dialog, HWND owner) {
  // Cancelling gives HRESULT_FROM_WIN32(ERROR_CANCELLED): no file, like any failure.
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  UniqueShellItem item;
  if (FAILED(dialog->GetResult(item.put()))) return std::nullopt;
  UniqueComText path;
  // An item without a file-system path fails here, and a null path counts as a failure too.
  if (FAILED(item.get()->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path) {
    return std::nullopt;
  }
  return to_utf8(path.get());
}

}  // namespace

std::optional<std::string> pick_save_file(HWND owner, const FileDialogDesign& design,
                                          const char* file_name, const char* extension) {
  UniqueSaveDialog dialog;
  if (FAILED(create_com_object(CLSID_FileSaveDialog, IID_PPV_ARGS(dialog.put())))) {
    return std::nullopt;
  }
  // Declared in this function so that the wide texts outlive Show, which runs in chosen_path.
  std::vector<std::wstring> texts;
  const std::vector<COMDLG_FILTERSPEC> filters = filter_specs(design, texts);
  if (!set_up(dialog.get(), design, filters, FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT, 0) ||
      FAILED(dialog.get()->SetDefaultExtension(to_wide(extension).c_str())) ||
      FAILED(dialog.get()->SetFileName(to_wide(file_name).c_str()))) {
    return std::nullopt;
  }
  return chosen_path(dialog.get(), owner);
}

std::optional<std::string> pick_file(HWND owner, const FileDialogDesign& design) {
  UniqueFileDialog dialog;
  if (FAILED(create_com_object(CLSID_FileOpenDialog, IID_PPV_ARGS(dialog.put())))) {
    return std::nullopt;
  }
  std::vector<std::wstring> texts;
  const std::vector<COMDLG_FILTERSPEC> filters = filter_specs(design, texts);
  // Multiple selection is switched off because chosen_path asks for a single result.
  if (!set_up(dialog.get(), design, filters, FOS_FORCEFILESYSTEM, FOS_ALLOWMULTISELECT)) {
    return std::nullopt;
  }
  return chosen_path(dialog.get(), owner);
}

}  // namespace kestrin
