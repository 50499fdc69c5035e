// A second process that reads controls of another one the way a screen reader does: their
// accessible objects through AccessibleObjectFromWindow. Commands, in order:
//   read:<hwnd>       writes "<name>\t<role>\t<value>\t<description>" (or "error 0x<hresult>")
//                     as a line
//   key:<hwnd>:<vk>   sends the key to the control and waits until it was handled
// The lines go to the file named first, in UTF-8, with line breaks in texts written "\n".

#include <oleacc.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  if (!text) return "";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  std::string escaped;
  for (const char c : out) {
    if (c == '\n') escaped += "\\n";
    if (c != '\r' && c != '\n') escaped += c;
  }
  return escaped;
}

std::string read(HWND control) {
  IAccessible* object = nullptr;
  const HRESULT hr =
      AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                 reinterpret_cast<void**>(&object));
  if (FAILED(hr) || !object) {
    char text[32];
    std::snprintf(text, sizeof(text), "error 0x%08lx", static_cast<unsigned long>(hr));
    return text;
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  BSTR value = nullptr;
  BSTR description = nullptr;
  VARIANT role{};
  object->get_accName(self, &name);
  object->get_accValue(self, &value);
  object->get_accRole(self, &role);
  object->get_accDescription(self, &description);
  std::string line = utf8(name) + "\t" + std::to_string(role.vt == VT_I4 ? role.lVal : -1) + "\t" +
                     utf8(value) + "\t" + utf8(description);
  SysFreeString(name);
  SysFreeString(value);
  SysFreeString(description);
  object->Release();
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) return 4;
  for (int i = 2; i < argc; ++i) {
    const std::wstring command = argv[i];
    if (command.starts_with(L"read:")) {
      const HWND control = reinterpret_cast<HWND>(std::wcstoull(command.c_str() + 5, nullptr, 10));
      std::fprintf(out, "%s\n", read(control).c_str());
    } else if (command.starts_with(L"key:")) {
      wchar_t* end = nullptr;
      const HWND control = reinterpret_cast<HWND>(std::wcstoull(command.c_str() + 4, &end, 10));
      const UINT key = static_cast<UINT>(std::wcstoul(end + 1, nullptr, 10));
      DWORD_PTR result = 0;
      SendMessageTimeoutW(control, WM_KEYDOWN, key, 0, SMTO_ABORTIFHUNG, 5000, &result);
    }
  }
  std::fclose(out);
  CoUninitialize();
  return 0;
}
