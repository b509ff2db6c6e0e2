// Loading libwavrahost (and the libwavra it stands on) with dlopen, as the host does, and
// looking up the entry points the wavelet demo calls: the continuous transform on host arrays
// through libwavrahost, the multi-level DWT directly in libwavra (it has no host-array entry).
#pragma once

#include <cstdint>
#include <string>

#include "wavelet/wavra.h"
#include "wavelethost/wavrahost.h"

namespace demo {

struct WaveletEntryPoints {
  decltype(&ZelConWaveletTransformH) conWaveletTransform = nullptr;
  decltype(&DWT) dwt = nullptr;
  decltype(&OutFilterLen) outFilterLen = nullptr;
};

class WaveletLibraries {
 public:
  // Loads libwavra.so and libwavrahost.so from the folder; throws DemoError naming the library
  // and the missing file or entry point.
  explicit WaveletLibraries(const std::string& folder);
  ~WaveletLibraries();
  WaveletLibraries(const WaveletLibraries&) = delete;
  WaveletLibraries& operator=(const WaveletLibraries&) = delete;

  const WaveletEntryPoints& api() const { return api_; }

 private:
  void* core_ = nullptr;
  void* host_ = nullptr;
  WaveletEntryPoints api_;
};

// Throws DemoError "<entry point> failed: <meaning> (code <code>)" for a nonzero code of
// libwavrahost or libwavra.
void CheckWaveletCode(int32_t code, const std::string& entryPoint);

}  // namespace demo
