#include "platform/thread.h"

#include <windows.h>

#include <cstdint>

namespace kestrin {

void release_unused_stack() {
  // What the thread still calls on its way out (this function's callers, the C runtime's
  // and the system's thread end) stays within this margin below the current frame.
  constexpr std::uintptr_t kKeep = 64 * 1024;
  constexpr std::uintptr_t kPage = 4096;
  volatile char here = 0;
  const auto frame = reinterpret_cast<std::uintptr_t>(&here);
  if (frame < kKeep + kPage) return;
  std::uintptr_t top = (frame - kKeep) & ~(kPage - 1);
  // Down the stack's runs of pages to its end. Windows commits a stack down to its guard
  // page only; Wine commits all of it, and has touched the pages below the guard page too.
  const void* stack = nullptr;
  MEMORY_BASIC_INFORMATION run{};
  while (VirtualQuery(reinterpret_cast<void*>(top - 1), &run, sizeof(run)) != 0) {
    if (!stack) stack = run.AllocationBase;
    if (run.AllocationBase != stack) break;
    const auto start = reinterpret_cast<std::uintptr_t>(run.BaseAddress);
    if (run.State == MEM_COMMIT && (run.Protect & 0xff) == PAGE_READWRITE &&
        (run.Protect & PAGE_GUARD) == 0) {
      // The pages stay committed to the thread, their contents no longer wanted: the system
      // may drop them at once instead of keeping them or writing them to the paging file.
      VirtualAlloc(reinterpret_cast<void*>(start), top - start, MEM_RESET, PAGE_READWRITE);
    }
    if (start <= reinterpret_cast<std::uintptr_t>(stack)) break;
    top = start;
  }
}

}  // namespace kestrin
