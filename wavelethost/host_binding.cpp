// The binding shim. The override and the bound function are atomics: several host threads may
// bind at once (each stores the same address) or set the override while others bind, and
// neither may be a data race.
#include "wavelethost/host_binding.h"

#include <atomic>
#include <cstdio>

#include "core/source/export.h"
#include "hostarrays/host_resize.h"

namespace zel::wavhost {
namespace {

std::atomic<void*> gOverride{nullptr};
std::atomic<host::ResizeFunction> gResize{nullptr};

constexpr char kFunctionName[] = "NumericArrayResize";

host::ResizeFunction Bind() {
  void* module = FindHostModule();
  if (module == nullptr) platform::Fatal("QUORRA.LIB was not called from a Quorra process.");
  void* address = platform::ModuleSymbol(module, kFunctionName);
  if (address == nullptr) {
    char message[300] = {};
    std::snprintf(message, sizeof(message), "QUORRA.LIB could not locate \"%s\".", kFunctionName);
    platform::Fatal(message);
  }
  return reinterpret_cast<host::ResizeFunction>(address);
}

}  // namespace

void* FindHostModule() {
  if (void* module = gOverride.load()) return module;
  if (void* mainProgram = platform::MainProgram(); mainProgram != nullptr) {
    if (platform::ModuleSymbol(mainProgram, "gQRTVersion") != nullptr ||
        platform::ModuleSymbol(mainProgram, "AZNewHandle") != nullptr) {
      return mainProgram;
    }
    platform::ReleaseMainProgram(mainProgram);
  }
  if (void* module = platform::LoadedModule(platform::kHostRunTime)) return module;
  return platform::LoadedModule(platform::kAlternativeRunTime);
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
