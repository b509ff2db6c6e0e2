// The binding shim. The override and the bound function are atomics: several host threads may
// bind at once (each stores the same address) or set the override while others bind, and
// neither may be a data race.
#include "wavelethost/host_binding.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/source/export.h"
#include "hostarrays/host_resize.h"

namespace zel::wavhost {
namespace {

std::atomic<void*> gOverride{nullptr};
std::atomic<host::ResizeFunction> gResize{nullptr};

constexpr char kFunctionName[] = "NumericArrayResize";

// The platform's fatal-error channel: the caption and the text on standard error, then the
// process ends with exit code 1.
[[noreturn]] void Fatal(const char* text) {
  std::fprintf(stderr, "Fatal Error: %s\n", text);
  std::fflush(stderr);
  std::exit(1);
}

bool MainProgramIsHost(void* mainProgram) {
  return dlsym(mainProgram, "gQRTVersion") != nullptr ||
         dlsym(mainProgram, "AZNewHandle") != nullptr;
}

host::ResizeFunction Bind() {
  void* module = FindHostModule();
  if (module == nullptr) Fatal("QUORRA.LIB was not called from a Quorra process.");
  void* address = dlsym(module, kFunctionName);
  if (address == nullptr) {
    char message[300] = {};
    std::snprintf(message, sizeof(message), "QUORRA.LIB could not locate \"%s\".", kFunctionName);
    Fatal(message);
  }
  return reinterpret_cast<host::ResizeFunction>(address);
}

// An already-loaded module whose file is named `name` or name.<version> (a versioned soname);
// null when there is none. Nothing is loaded.
void* LoadedModule(const char* name) {
  if (void* module = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) return module;
  struct Search {
    const char* name;
    void* found;
  } search{name, nullptr};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const char* slash = std::strrchr(info->dlpi_name, '/');
        const char* file = slash != nullptr ? slash + 1 : info->dlpi_name;
        const std::size_t length = std::strlen(s->name);
        if (std::strncmp(file, s->name, length) != 0) return 0;
        if (file[length] != '\0' && file[length] != '.') return 0;
        s->found = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
        return s->found != nullptr ? 1 : 0;
      },
      &search);
  return search.found;
}

}  // namespace

void* FindHostModule() {
  if (void* module = gOverride.load()) return module;
  if (void* mainProgram = dlopen(nullptr, RTLD_NOW); mainProgram != nullptr) {
    if (MainProgramIsHost(mainProgram)) return mainProgram;
    dlclose(mainProgram);
  }
  if (void* qrt = LoadedModule("libqrt.so")) return qrt;
  return LoadedModule("libqrffrt.so");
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
