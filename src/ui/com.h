#pragma once
// COM for the user interface thread: loaded from System32 and started on the thread the first
// time the program needs it (a file dialog, a screen reader's live setting), so that a
// program that only sits in the notification area never loads it.

#include <windows.h>

namespace kestrin {

// Starts COM on the calling thread, the first time loading it; false when it cannot be had.
// Handing an object to another program (a screen reader's question) needs it.
bool start_com();

// CoCreateInstance of an in-process object, COM started on the calling thread first.
// E_NOTIMPL when COM could not be loaded or started.
HRESULT create_com_object(REFCLSID type, REFIID interface_id, void** object);

// CoTaskMemFree, for what a COM object handed over.
void free_com_memory(void* memory);

}  // namespace kestrin
