// A host program for the binding tests, built four ways: exporting "gQRTVersion" and/or
// "AZNewHandle" and/or its own NumericArrayResize, or none of them. It loads libwavrahost, makes
// the wrapper size an output (the first use binds the host function) and prints which resize
// function was bound: "bound: main" (its own) or "bound: qrt" (the stand-in's).
//   binding_probe_<kind> <lib dir> [override | loaded | late-override]
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default"), used))

namespace {
int gMainResizes = 0;
}

#ifdef PROBE_GQRT_VERSION
PROBE_EXPORT const int32_t gQRTVersion = 7;
#endif
#ifdef PROBE_AZ_NEW_HANDLE
PROBE_EXPORT void AZNewHandle() {}
#endif
#ifdef PROBE_RESIZE
// Blocks from malloc, as the stand-in's, so either function may resize them.
PROBE_EXPORT int32_t NumericArrayResize(int32_t, int32_t numDims, void*** handle, size_t count) {
  ++gMainResizes;
  void* block = std::realloc(**handle, 8 * static_cast<size_t>(numDims) + 8 * count + 8);
  if (block == nullptr) return 2;
  **handle = block;
  return 0;
}
#endif

namespace {

using PolyPhase = int32_t (*)(void**, void**, int32_t, int32_t, int32_t, void**);
using SetModule = void* (*)(void*);

// A DoubleArray1D of n values 1, 2, ... on malloc'd blocks.
void** Array(int32_t n) {
  auto** handle = static_cast<void**>(std::malloc(sizeof(void*)));
  *handle = std::calloc(1, 8 + 8 * static_cast<size_t>(n) + 8);
  std::memcpy(*handle, &n, sizeof n);
  auto* values = reinterpret_cast<double*>(static_cast<char*>(*handle) + 8);
  for (int32_t i = 0; i < n; ++i) values[i] = i + 1;
  return handle;
}

void* Open(const std::string& path, int flags) {
  void* module = dlopen(path.c_str(), flags);
  if (module == nullptr) {
    std::fprintf(stderr, "probe: %s\n", dlerror());
    std::exit(3);
  }
  return module;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string libDir = argv[1], mode = argc > 2 ? argv[2] : "";
  void* wrapper = Open(libDir + "/libwavrahost.so", RTLD_NOW | RTLD_LOCAL);
  auto polyPhase = reinterpret_cast<PolyPhase>(dlsym(wrapper, "ZelPolyPhaseFilterH"));
  auto setModule = reinterpret_cast<SetModule>(dlsym(wrapper, "SetQRTModule"));
  if (polyPhase == nullptr || setModule == nullptr) return 3;
  void* qrt = nullptr;
  if (mode == "override" || mode == "loaded" || mode == "late-override") {
    qrt = Open(libDir + "/libqrt.so", RTLD_NOW | RTLD_LOCAL);
    if (mode == "override") setModule(qrt);
  }
  void **x = Array(4), **h = Array(2), **out = Array(1);
  if (polyPhase(x, h, 1, 1, 3, out) != 0) return 4;
  if (mode == "late-override") {
    setModule(qrt);  // after binding: no effect
    gMainResizes = 0;
    if (polyPhase(x, h, 1, 1, 3, out) != 0) return 4;
  }
  const auto* y = reinterpret_cast<const double*>(static_cast<char*>(*out) + 8);
  // h = {1, 2}: out[i] = x[1 + i] + 2 x[i] = (i + 2) + 2 (i + 1).
  if (y[0] != 4 || y[1] != 7 || y[2] != 10) return 5;
  std::printf("bound: %s\n", gMainResizes > 0 ? "main" : "qrt");
  (void)qrt;
  return 0;
}
