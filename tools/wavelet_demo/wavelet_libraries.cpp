/*
 * Loads the wavelet core and host libraries with dlopen, resolves three entry points into the api_
 * table, and turns nonzero library codes into DemoError messages. The constructor opens the core
 * before the host and, on any failure, closes whatever it opened before rethrowing, so a failed
 * construction leaves no handle open.
 */
#include "tools/wavelet_demo/wavelet_libraries.h"

#include <dlfcn.h>

#include "tools/demo_host/demo_error.h"

namespace demo {
namespace {

void* Open(const std::string& path) {
  // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than at
  // the first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw DemoError("cannot load '" + path + "': " + dlerror());
  return handle;
}

template <class F>
void Bind(void* library, F& function, const char* name, const std::string& path) {
  // The cast gives the symbol the exact pointer type of the matching WaveletEntryPoints field.
  function = reinterpret_cast<F>(dlsym(library, name));
  if (function == nullptr) throw DemoError("'" + path + "' lacks " + name);
}

struct CodeText {
  int32_t code;
  const char* meaning;
};

// The codes the demo's calls can meet: libwavrahost's -(42200 + c), libwavra's positive
// argument codes, the numerical core's own negative codes.
constexpr CodeText kCodeTexts[] = {
    {-42201, "the signal is empty"},
    {-42202, "the host memory manager could not size an output array"},
    {-42230, "the user wavelet has no samples or no sampling interval"},
    {-20001, "working memory can't be allocated"},
    {1, "a length or level count is out of range"},
};

}  // namespace

WaveletLibraries::WaveletLibraries(const std::string& folder) {
  const std::string corePath = folder + "/libwavra.so", hostPath = folder + "/libwavrahost.so";
  core_ = Open(corePath);
  try {
    host_ = Open(hostPath);
    Bind(host_, api_.conWaveletTransform, "ZelConWaveletTransformH", hostPath);
    Bind(core_, api_.dwt, "DWT", corePath);
    Bind(core_, api_.outFilterLen, "OutFilterLen", corePath);
  } catch (...) {
    // host_ is still null when its own Open threw, so only handles actually opened get closed.
    if (host_ != nullptr) dlclose(host_);
    dlclose(core_);
    throw;
  }
}

WaveletLibraries::~WaveletLibraries() {
  dlclose(host_);
  dlclose(core_);
}

void CheckWaveletCode(int32_t code, const std::string& entryPoint) {
  if (code == 0) return;
  std::string meaning = "unexpected code";
  for (const CodeText& text : kCodeTexts) {
    if (text.code == code) meaning = text.meaning;
  }
  // For example, code -42201 with entry point "DWT" gives "DWT failed: the signal is empty (code
  // -42201)".
  throw DemoError(entryPoint + " failed: " + meaning + " (code " + std::to_string(code) + ")");
}

}  // namespace demo
