#pragma once
// One owner type for every Windows handle the program holds: move-only, closes on
// destruction, and keeps GetLastError() as it was, so that a handle closed on a failure
// path does not hide the error that caused the failure.

#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

#include <utility>

namespace kestrin {

template <class T, auto close>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(T handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  T get() const { return handle_; }
  explicit operator bool() const { return handle_ != T{}; }
  T release() { return std::exchange(handle_, T{}); }
  void reset(T handle = T{}) {
    const T old = std::exchange(handle_, handle);
    if (old == T{}) return;
    const DWORD error = GetLastError();
    close(old);
    SetLastError(error);
  }
  // For the calls that hand out a handle through a pointer (CredReadW).
  T* put() {
    reset();
    return &handle_;
  }

 private:
  T handle_{};
};

inline void delete_gdi_object(HFONT font) { DeleteObject(font); }
inline void free_credential(PCREDENTIALW credential) { CredFree(credential); }

using UniqueWindow = UniqueHandle<HWND, &DestroyWindow>;
using UniqueKernelHandle = UniqueHandle<HANDLE, &CloseHandle>;  // NULL when invalid (mutex, thread)
using UniqueKey = UniqueHandle<HKEY, &RegCloseKey>;
using UniqueMenu = UniqueHandle<HMENU, &DestroyMenu>;
using UniqueIcon = UniqueHandle<HICON, &DestroyIcon>;
using UniqueFont = UniqueHandle<HFONT, &delete_gdi_object>;
using UniqueCredential = UniqueHandle<PCREDENTIALW, &free_credential>;

}  // namespace kestrin
