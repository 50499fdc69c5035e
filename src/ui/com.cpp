#include "ui/com.h"

#include <objbase.h>

#include "platform/system_library_win.h"

namespace kestrin {
namespace {

struct Com {
  decltype(&CoCreateInstance) create_instance = nullptr;
  decltype(&CoTaskMemFree) free_memory = nullptr;
};

// Loaded once, on the user interface thread, which every caller is on.
const Com& com() {
  static const Com loaded = [] {
    Com c;
    HMODULE ole32 = load_system_library(L"ole32.dll");
    if (!ole32) return c;
    const auto initialize = function_of<decltype(&CoInitializeEx)>(ole32, "CoInitializeEx");
    // S_FALSE means COM was already initialised on this thread, which is as good.
    if (!initialize ||
        FAILED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
      return c;
    }
    c.create_instance = function_of<decltype(&CoCreateInstance)>(ole32, "CoCreateInstance");
    c.free_memory = function_of<decltype(&CoTaskMemFree)>(ole32, "CoTaskMemFree");
    return c;
  }();
  return loaded;
}

}  // namespace

bool start_com() { return com().create_instance != nullptr; }

HRESULT create_com_object(REFCLSID type, REFIID interface_id, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const auto create = com().create_instance;
  if (!create) return E_NOTIMPL;
  return create(type, nullptr, CLSCTX_INPROC_SERVER, interface_id, object);
}

void free_com_memory(void* memory) {
  if (!memory) return;
  if (const auto free_memory = com().free_memory) free_memory(memory);
}

}  // namespace kestrin
