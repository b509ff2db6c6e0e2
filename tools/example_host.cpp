// A small host: loads libchirpa as the host application would (its memory manager, libqrt, is
// already in the process), creates an analysis object, stores a matrix, reads it back and
// prints what it got.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

// Finds the library folder from the running executable's path by dropping two components, so
// /x/bin/example_host gives /x/lib; if /proc/self/exe cannot be read it falls back to the relative
// "lib". readlink does not add a terminator, which is why one byte is held back and path[n] is
// set.
std::string LibraryDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "lib";
  path[n] = '\0';
  std::string dir(path);
  dir = dir.substr(0, dir.rfind('/'));  // .../bin
  return dir.substr(0, dir.rfind('/')) + "/lib";
}

// Holds the dlopen handle and one pointer per entry point; each pointer's type is taken with
// decltype from the exported declaration, so calls through it keep the header's signature.
struct Chirpa {
  void* library = nullptr;
  decltype(&ZelCreateRefH) create = nullptr;
  decltype(&ZelDisposeRefH) dispose = nullptr;
  decltype(&ZelSetDataH) setData = nullptr;
  decltype(&ZelGetDataH) getData = nullptr;
  decltype(&ZelGetParamH) getParam = nullptr;

  bool Load(const std::string& path) {
    // RTLD_NOW resolves every symbol at load time, so a library with an unresolved dependency
    // fails here instead of at its first call; RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "example_host: cannot load %s: %s\n", path.c_str(), dlerror());
      return false;
    }
    // && stops at the first symbol not found and leaves the later pointers null; Load then returns
    // false and main exits before any pointer is used.
    return Bind(create, "ZelCreateRefH") && Bind(dispose, "ZelDisposeRefH") &&
           Bind(setData, "ZelSetDataH") && Bind(getData, "ZelGetDataH") &&
           Bind(getParam, "ZelGetParamH");
  }

  template <class F>
  bool Bind(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr) std::fprintf(stderr, "example_host: %s is missing\n", name);
    return function != nullptr;
  }
};

// Prints the library's nonzero status code and returns 1, which becomes the process exit status.
int Fail(const char* what, int32_t code) {
  std::fprintf(stderr, "example_host: %s failed with code %d\n", what, code);
  return 1;
}

}  // namespace

int main() {
  Chirpa chirpa;
  const std::string path = LibraryDir() + "/libchirpa.so";
  if (!chirpa.Load(path)) return 1;
  std::printf("loaded %s\n", path.c_str());

  uintptr_t ref = 0;
  // Any nonzero code is a failure; the program returns at once because there is no object to
  // dispose of.
  if (int32_t code = chirpa.create(&ref)) return Fail("ZelCreateRefH", code);

  // A 2 × 3 array whose elements are read and written as doubles, filled row-major with 0, 1.5, 3,
  // …, 7.5.
  const int32_t dims[2] = {2, 3};
  HostArrayHandle input = QrtNewArray(10, 2, dims);
  auto* values = static_cast<double*>(QrtElements(input, 10, 2));
  for (int i = 0; i < 6; ++i) values[i] = 1.5 * i;
  // signalLength 6, kind 1 (real rows), time step 1, 3 bins, first bin 0, order -1
  const int32_t info[7] = {0, 6, 1, 1, 3, 0, -1};
  HostArrayHandle realOut = QrtNewArray(10, 2, dims);
  HostArrayHandle complexOut = QrtNewArray(13, 2, dims);
  int exitCode = 0;
  // Each call runs only if the one before returned 0; a failure sets exitCode but still falls
  // through to the dispose and the frees below, so everything created is released on every path
  // past creation.
  if (int32_t setCode = chirpa.setData(ref, 0, input, nullptr, info)) {
    exitCode = Fail("ZelSetDataH", setCode);
  } else if (int32_t getCode = chirpa.getData(ref, 0, realOut, complexOut)) {
    exitCode = Fail("ZelGetDataH", getCode);
  } else {
    int32_t rows = 0, cols = 0;
    ZelOrvoParams params{};
    if (int32_t paramCode = chirpa.getParam(ref, 0, &rows, &cols, &params)) {
      exitCode = Fail("ZelGetParamH", paramCode);
    } else {
      std::printf("object %#lx: %d x %d, kind %d, signal length %d\n",
                  static_cast<unsigned long>(ref), rows, cols, params.kind, params.signalLength);
      const auto* out = static_cast<const double*>(QrtElements(realOut, 10, 2));
      for (int r = 0; r < QrtGetDim(realOut, 0); ++r) {
        std::printf("  row %d:", r);
        // Indexes row-major with the three columns the arrays were created with.
        for (int c = 0; c < QrtGetDim(realOut, 1); ++c) std::printf(" %g", out[r * 3 + c]);
        std::printf("\n");
      }
      std::printf("complex output emptied to %d x %d\n", QrtGetDim(complexOut, 0),
                  QrtGetDim(complexOut, 1));
    }
  }
  // Runs after success or failure alike; a failing dispose replaces any earlier exit code with 1.
  if (int32_t code = chirpa.dispose(ref)) exitCode = Fail("ZelDisposeRefH", code);
  QrtFreeArray(input);
  QrtFreeArray(realOut);
  QrtFreeArray(complexOut);
  return exitCode;
}
