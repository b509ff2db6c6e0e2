// The binding shim on Windows: the host module is looked up among the modules already loaded
// (GetModuleHandleA, which loads nothing), the function in it with GetProcAddress, and the two
// fatal messages are shown in a task-modal message box before the process ends with code 1.
// The Linux build's binding (dlopen, standard error) is host_binding.cpp.
#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "core/source/export.h"
#include "hostarrays/host_resize.h"
#include "wavelethost/host_binding.h"

namespace zel::wavhost {
namespace {

std::atomic<void*> gOverride{nullptr};
std::atomic<host::ResizeFunction> gResize{nullptr};

constexpr char kFunctionName[] = "NumericArrayResize";

[[noreturn]] void Fatal(const char* text) {
  MessageBoxA(nullptr, text, "Fatal Error", MB_TASKMODAL | MB_ICONERROR);
  ExitProcess(1);
}

void* Symbol(HMODULE module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}

host::ResizeFunction Bind() {
  auto* module = static_cast<HMODULE>(FindHostModule());
  if (module == nullptr) Fatal("QUORRA.LIB was not called from a Quorra process.");
  void* address = Symbol(module, kFunctionName);
  if (address == nullptr) {
    char message[300] = {};
    std::snprintf(message, sizeof(message), "QUORRA.LIB could not locate \"%s\".", kFunctionName);
    Fatal(message);
  }
  return reinterpret_cast<host::ResizeFunction>(address);
}

}  // namespace

void* FindHostModule() {
  if (void* module = gOverride.load()) return module;
  if (HMODULE mainProgram = GetModuleHandleA(nullptr); mainProgram != nullptr) {
    if (Symbol(mainProgram, "gQRTVersion") != nullptr ||
        Symbol(mainProgram, "AZNewHandle") != nullptr) {
      return mainProgram;
    }
  }
  if (HMODULE qrt = GetModuleHandleA("qrt.dll")) return qrt;
  return GetModuleHandleA("qrffrt.dll");
}

}  // namespace zel::wavhost

namespace zel::host {

// Bound once for the life of the process; SetQRTModule afterwards changes nothing.
ResizeFunction HostResizeFunction() {
  ResizeFunction resize = wavhost::gResize.load();
  if (resize == nullptr) {
    resize = wavhost::Bind();
    wavhost::gResize.store(resize);
  }
  return resize;
}

}  // namespace zel::host

ZEL_EXPORT void* SetQRTModule(void* module) {
  zel::wavhost::gOverride.store(module);
  return module;
}

#endif  // _WIN32
