// The binding's platform part on Linux: modules through dlopen with RTLD_NOLOAD (nothing is
// loaded) and dl_iterate_phdr, the fatal messages on standard error.
#ifndef _WIN32

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wavelethost/host_binding.h"

namespace zel::wavhost::platform {

const char* const kHostRunTime = "libqrt.so";
const char* const kAlternativeRunTime = "libqrffrt.so";

void* MainProgram() {
  return dlopen(nullptr, RTLD_NOW);
}

void ReleaseMainProgram(void* module) {
  dlclose(module);
}

// A module whose file is named `name` or name.<version> (a versioned soname).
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

void* ModuleSymbol(void* module, const char* name) {
  return dlsym(module, name);
}

// The caption and the text on standard error, then exit code 1.
void Fatal(const char* text) {
  std::fprintf(stderr, "Fatal Error: %s\n", text);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace zel::wavhost::platform

#endif  // _WIN32
