/* A stand-in for a winmm.dll that someone put beside kestrin.exe: loaded, it leaves the file
   "planted dll ran.txt" beside itself, so a test can tell whether the program ran its code.
   It exports the functions Kestrin takes from winmm, failing, so a program that imports them
   still starts with it. */

#include <windows.h>

__declspec(dllexport) BOOL WINAPI PlaySoundW(const wchar_t* sound, HMODULE module, DWORD flags) {
  (void)sound;
  (void)module;
  (void)flags;
  return FALSE;
}

__declspec(dllexport) DWORD WINAPI
    mciSendStringW(const wchar_t* command, wchar_t* answer, UINT answer_size, HWND callback) {
  (void)command;
  (void)answer;
  (void)answer_size;
  (void)callback;
  return 263; /* MCIERR_INVALID_DEVICE_NAME */
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 32];
  DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  while (length > 0 && path[length - 1] != L'\\') --length;
  lstrcpyW(path + length, L"planted dll ran.txt");
  HANDLE marker =
      CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (marker != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(marker, "ran", 3, &written, NULL);
    CloseHandle(marker);
  }
  return TRUE;
}
