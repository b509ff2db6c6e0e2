// Binding to libchirpa as the host does it: the library is loaded at run time (its memory
// manager, libqrt, is already in the process), each entry point is looked up by name, and
// arrays and analysis objects are held by owners that give them back on every path.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace demo {

// The entry points the demo host uses. The first three are required; the others are null when
// the loaded library does not export them, and the representations needing them are skipped.
struct ChirpaEntryPoints {
  decltype(&ZelCreateRefH) createRef = nullptr;
  decltype(&ZelDisposeRefH) disposeRef = nullptr;
  decltype(&ZelGetGraphH) getGraph = nullptr;
  decltype(&ZelReSTFTSpH) reSTFTSp = nullptr;
  decltype(&ZelInstantFreqH) instantFreq = nullptr;
  decltype(&ZelReWVDH) reWVD = nullptr;
  decltype(&ZelReConeAndCWDH) reConeAndCWD = nullptr;
  // the Gabor picture: dual window, transform, and the expansion that rebuilds the signal
  decltype(&ZelFastDualH) fastDual = nullptr;
  decltype(&ZelReDGTH) reDGT = nullptr;
  decltype(&ZelReDGEH) reDGE = nullptr;
  // the mask step: a region made by a click, and the object masked to it
  decltype(&ZelGetMaskH) getMask = nullptr;
  decltype(&ZelBinanryMaskH) binaryMask = nullptr;

  decltype(&ZelSetDataH) setData = nullptr;
  decltype(&ZelReAdaptTransH) reAdaptTrans = nullptr;
  decltype(&ZelAdaptSpExH) adaptSpEx = nullptr;

  // the Gabor spectrograms (with fastDual and reDGT) and their mean instantaneous frequency
  decltype(&ZelGaborSpH) gaborSp = nullptr;
  decltype(&ZelMIFOfGaborSpH) mifOfGaborSp = nullptr;
};

class ChirpaLibrary {
 public:
  // Loads the library; throws DemoError when it can't be loaded or lacks a required entry point.
  explicit ChirpaLibrary(const std::string& path);
  ~ChirpaLibrary();
  ChirpaLibrary(const ChirpaLibrary&) = delete;
  ChirpaLibrary& operator=(const ChirpaLibrary&) = delete;

  const ChirpaEntryPoints& api() const { return api_; }
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
  ChirpaEntryPoints api_;
};

// ../lib/<fileName> relative to the running program (bin/ and lib/ side by side).
std::string LibraryBesideProgram(const std::string& fileName);
// The libchirpa found that way.
std::string DefaultLibraryPath();

// A host array made through libqrt and freed with it.
class HostArray {
 public:
  HostArray(int32_t typeCode, std::initializer_list<int32_t> dims);
  ~HostArray() { QrtFreeArray(handle_); }
  HostArray(const HostArray&) = delete;
  HostArray& operator=(const HostArray&) = delete;

  HostArrayHandle handle() const { return handle_; }
  int32_t dim(int32_t d) const { return QrtGetDim(handle_, d); }
  template <class T>
  T* elements() const {
    return static_cast<T*>(QrtElements(handle_, typeCode_, numDims_));
  }

 private:
  HostArrayHandle handle_ = nullptr;
  int32_t typeCode_;
  int32_t numDims_;
};

// An analysis object, disposed when the owner goes.
class AnalysisObject {
 public:
  explicit AnalysisObject(const ChirpaEntryPoints& api);
  ~AnalysisObject();
  AnalysisObject(const AnalysisObject&) = delete;
  AnalysisObject& operator=(const AnalysisObject&) = delete;

  uintptr_t ref() const { return ref_; }

 private:
  const ChirpaEntryPoints& api_;
  uintptr_t ref_ = 0;
};

// Throws DemoError "<entry point> failed: <meaning> (code <code>)" for a nonzero code.
void CheckCode(int32_t code, const std::string& entryPoint);

// What a code of libchirpa means, in words.
std::string CodeMeaning(int32_t code);

}  // namespace demo
