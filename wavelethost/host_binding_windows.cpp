// The binding's platform part on Windows: the host module is looked up among the modules
// already loaded (GetModuleHandleA, which loads nothing), the function in it with
// GetProcAddress, and the two fatal messages are shown in a task-modal message box before the
// process ends with code 1.
#ifdef _WIN32

#include <windows.h>

#include "wavelethost/host_binding.h"

namespace zel::wavhost::platform {

const char* const kHostRunTime = "qrt.dll";
const char* const kAlternativeRunTime = "qrffrt.dll";

void* MainProgram() {
  return GetModuleHandleA(nullptr);
}

// GetModuleHandleA takes no reference, so there is nothing to release.
void ReleaseMainProgram(void*) {}

void* LoadedModule(const char* name) {
  return GetModuleHandleA(name);
}

void* ModuleSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void Fatal(const char* text) {
  MessageBoxA(nullptr, text, "Fatal Error", MB_TASKMODAL | MB_ICONERROR);
  ExitProcess(1);
}

}  // namespace zel::wavhost::platform

#endif  // _WIN32
