#include "ui/file_dialog.h"

#include <shobjidl.h>

#include <vector>

#include "platform/handle_win.h"
#include "platform/wide_win.h"

namespace kestrin {
namespace {

inline void release_com(IUnknown* object) { object->Release(); }
inline void free_com_text(PWSTR text) { CoTaskMemFree(text); }

using UniqueFileDialog = UniqueHandle<IFileOpenDialog*, &release_com>;
using UniqueSaveDialog = UniqueHandle<IFileSaveDialog*, &release_com>;
using UniqueShellItem = UniqueHandle<IShellItem*, &release_com>;
using UniqueComText = UniqueHandle<PWSTR, &free_com_text>;

// The filters point into `texts`, which must live until the dialog is done.
std::vector<COMDLG_FILTERSPEC> filter_specs(const FileDialogDesign& design, std::vector<std::wstring>& texts) {
  texts.reserve(design.filters.size() * 2);
  std::vector<COMDLG_FILTERSPEC> filters;
  for (const FileFilter& filter : design.filters) {
    const std::wstring& name = texts.emplace_back(to_wide(filter.name));
    const std::wstring& patterns = texts.emplace_back(to_wide(filter.patterns));
    filters.push_back({name.c_str(), patterns.c_str()});
  }
  return filters;
}

}  // namespace

std::optional<std::string> pick_save_file(HWND owner, const FileDialogDesign& design,
                                          const char* file_name, const char* extension) {
  UniqueSaveDialog dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(dialog.put())))) {
    return std::nullopt;
  }
  std::vector<std::wstring> texts;
  const std::vector<COMDLG_FILTERSPEC> filters = filter_specs(design, texts);
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog.get()->GetOptions(&options)) ||
      FAILED(dialog.get()->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT)) ||
      FAILED(dialog.get()->SetTitle(to_wide(design.title).c_str())) ||
      FAILED(dialog.get()->SetFileTypes(static_cast<UINT>(filters.size()), filters.data())) ||
      FAILED(dialog.get()->SetFileTypeIndex(1)) ||
      FAILED(dialog.get()->SetDefaultExtension(to_wide(extension).c_str())) ||
      FAILED(dialog.get()->SetFileName(to_wide(file_name).c_str()))) {
    return std::nullopt;
  }
  if (FAILED(dialog.get()->Show(owner))) return std::nullopt;
  UniqueShellItem item;
  if (FAILED(dialog.get()->GetResult(item.put()))) return std::nullopt;
  UniqueComText path;
  if (FAILED(item.get()->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path) {
    return std::nullopt;
  }
  return to_utf8(path.get());
}

std::optional<std::string> pick_file(HWND owner, const FileDialogDesign& design) {
  UniqueFileDialog dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(dialog.put())))) {
    return std::nullopt;
  }
  std::vector<std::wstring> texts;
  const std::vector<COMDLG_FILTERSPEC> filters = filter_specs(design, texts);
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog.get()->GetOptions(&options)) ||
      FAILED(dialog.get()->SetOptions((options | FOS_FORCEFILESYSTEM) & ~FOS_ALLOWMULTISELECT)) ||
      FAILED(dialog.get()->SetTitle(to_wide(design.title).c_str())) ||
      FAILED(dialog.get()->SetFileTypes(static_cast<UINT>(filters.size()), filters.data())) ||
      FAILED(dialog.get()->SetFileTypeIndex(1))) {  // counted from 1
    return std::nullopt;
  }
  // Cancelling gives HRESULT_FROM_WIN32(ERROR_CANCELLED): no file, like any failure.
  if (FAILED(dialog.get()->Show(owner))) return std::nullopt;
  UniqueShellItem item;
  if (FAILED(dialog.get()->GetResult(item.put()))) return std::nullopt;
  UniqueComText path;
  if (FAILED(item.get()->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path) {
    return std::nullopt;
  }
  return to_utf8(path.get());
}

}  // namespace kestrin
