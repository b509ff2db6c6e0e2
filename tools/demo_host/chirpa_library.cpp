// Loading libchirpa with dlopen and looking its entry points up with dlsym; owners of host
// arrays and analysis objects; the library's codes in words for the messages.
#include "tools/demo_host/chirpa_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include "tools/demo_host/demo_error.h"

namespace demo {
namespace {

// A symbol the library lacks leaves the pointer null.
template <class F>
void Bind(void* library, F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(library, name));
}

struct CodeText {
  int32_t code;
  const char* meaning;
};

// The codes libchirpa returns: -(42600 + c) for its own failures, the numerical core's own
// negative codes unchanged.
constexpr CodeText kCodeTexts[] = {
    {-42601, "the signal is empty or shorter than the window"},
    {-42602, "the host memory manager could not size an output array"},
    {-42603, "the number of frequency bins is not a positive power of two"},
    {-42611, "the time step is not positive"},
    {-42612, "the time step is not a positive power of two"},
    {-42618, "the kernel has an unusable size (is the time step larger than the signal?)"},
    {-42619,
     "window settings invalid: window length, time step or number of frequency bins not "
     "positive, or the bins not a power of two"},
    {-42641, "the analysis object's storage can't be allocated"},
    {-42642, "the reference number is not a live analysis object"},
    {-42643, "the analysis object holds no data of a usable kind"},
    {-20001, "working memory can't be allocated"},
    {-20003, "a length or count is not positive"},
};

}  // namespace

// RTLD_NOW resolves every undefined symbol at load time, so a library that can't link fails here.
// RTLD_LOCAL keeps its symbols from resolving references in libraries loaded later.
ChirpaLibrary::ChirpaLibrary(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    throw DemoError("cannot load libchirpa from '" + path + "': " + dlerror());
  }
  Bind(handle_, api_.createRef, "ZelCreateRefH");
  Bind(handle_, api_.disposeRef, "ZelDisposeRefH");
  Bind(handle_, api_.getGraph, "ZelGetGraphH");
  Bind(handle_, api_.reSTFTSp, "ZelReSTFTSpH");
  Bind(handle_, api_.instantFreq, "ZelInstantFreqH");
  Bind(handle_, api_.reWVD, "ZelReWVDH");
  Bind(handle_, api_.reConeAndCWD, "ZelReConeAndCWDH");
  Bind(handle_, api_.fastDual, "ZelFastDualH");
  Bind(handle_, api_.reDGT, "ZelReDGTH");
  Bind(handle_, api_.reDGE, "ZelReDGEH");
  Bind(handle_, api_.getMask, "ZelGetMaskH");
  Bind(handle_, api_.binaryMask, "ZelBinanryMaskH");
  Bind(handle_, api_.setData, "ZelSetDataH");
  Bind(handle_, api_.reAdaptTrans, "ZelReAdaptTransH");
  Bind(handle_, api_.adaptSpEx, "ZelAdaptSpExH");
  Bind(handle_, api_.gaborSp, "ZelGaborSpH");
  Bind(handle_, api_.mifOfGaborSp, "ZelMIFOfGaborSpH");
  // Only these three entry points are required, and the others may stay null when the library
  // lacks them.
  if (api_.createRef == nullptr || api_.disposeRef == nullptr || api_.getGraph == nullptr) {
    // A constructor that throws never reaches its destructor, so the handle is closed here.
    dlclose(handle_);
    throw DemoError("'" + path +
                    "' lacks ZelCreateRefH, ZelDisposeRefH or ZelGetGraphH: is it libchirpa?");
  }
}

// handle_ is never null here, because the constructor throws whenever dlopen fails.
ChirpaLibrary::~ChirpaLibrary() {
  dlclose(handle_);
}

// readlink does not write a terminating null, hence the one byte held back and path[n] set by
// hand. For a program at /opt/app/bin/demo this gives /opt/app/lib/libchirpa.so. When the link
// can't be read, the result is the relative path lib/fileName.
std::string LibraryBesideProgram(const std::string& fileName) {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "lib/" + fileName;
  path[n] = '\0';
  std::string dir(path);
  dir = dir.substr(0, dir.rfind('/'));  // .../bin
  return dir.substr(0, dir.rfind('/')) + "/lib/" + fileName;
}

std::string DefaultLibraryPath() {
  return LibraryBesideProgram("libchirpa.so");
}

// The dimension sizes are passed as the contiguous array behind the initializer list, with their
// count as the number of dimensions.
HostArray::HostArray(int32_t typeCode, std::initializer_list<int32_t> dims)
    : typeCode_(typeCode), numDims_(static_cast<int32_t>(dims.size())) {
  handle_ = QrtNewArray(typeCode, numDims_, dims.begin());
  if (handle_ == nullptr) throw DemoError("the host memory manager could not make an array");
}

// When createRef fails, CheckCode throws from the constructor, so the destructor never disposes an
// object that was never made.
AnalysisObject::AnalysisObject(const ChirpaEntryPoints& api) : api_(api) {
  CheckCode(api_.createRef(&ref_), "ZelCreateRefH");
}

AnalysisObject::~AnalysisObject() {
  // Disposing a live object can't fail; a failure here would leave nothing to recover anyway.
  (void)api_.disposeRef(ref_);
}

// Zero is the only success code, and every other code becomes an exception naming the entry point.
void CheckCode(int32_t code, const std::string& entryPoint) {
  if (code == 0) return;
  throw DemoError(entryPoint + " failed: " + CodeMeaning(code) + " (code " + std::to_string(code) +
                  ")");
}

// The exact table is checked first, then the ranges. For example, −42650 is absent from the table
// but falls in −42699 … −42600, so it reads as a refusal by the library, while −20002 reads as a
// numerical-core failure.
std::string CodeMeaning(int32_t code) {
  for (const CodeText& text : kCodeTexts) {
    if (text.code == code) return text.meaning;
  }
  if (code <= -42600 && code > -42700) return "the library refused the call";
  if (code > 0) return "the host memory manager failed";
  return "the numerical core reported a failure";
}

}  // namespace demo
