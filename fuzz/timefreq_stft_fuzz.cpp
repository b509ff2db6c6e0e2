// The STFT family under any settings: window lengths, time steps and bin counts of any sign and
// size (non-powers of two, zero, negative), samples of any magnitude (NaN and infinities
// included), plain and reassigned, real and complex; and the streaming STFT fed one signal in
// random block splits, carrying its samples and offset from block to block.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

HostArrayHandle Array1D(int32_t type, int32_t n) {
  return QrtNewArray(type, 1, &n);
}

double* Doubles(HostArrayHandle h, int32_t type) {
  return static_cast<double*>(QrtElements(h, type, 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  const bool complex = in.Int(0, 1);
  const int32_t type = complex ? 13 : 10;
  const int32_t length = in.Int(0, 600);
  const int32_t windowLength = in.Int(0, 300);
  HostArrayHandle signal = Array1D(type, length), window = Array1D(10, windowLength);
  for (int32_t j = 0; j < length * (complex ? 2 : 1); ++j) Doubles(signal, type)[j] = in.Double();
  for (int32_t j = 0; j < windowLength; ++j) Doubles(window, 10)[j] = in.Double();
  STFTSettings settings{window, in.Int(-4, 300), in.Int(-4, 520)};
  uintptr_t ref = 0;
  if (ZelCreateRefH(&ref) == 0) {
    const uint8_t reassign = in.Int(0, 1);
    (void)(complex ? ZelCxSTFTSpH(ref, signal, &settings, &reassign)
                   : ZelReSTFTSpH(ref, signal, &settings, &reassign));
    // The same signal as a stream of blocks.
    HostArrayHandle carry = Array1D(type, 0);
    int32_t offset = in.Take<int32_t>();
    QrtFailResize(in.Int(0, 4), 2);
    for (int32_t at = 0; at < length;) {
      const int32_t blockLength = in.Int(0, length - at);
      HostArrayHandle block = Array1D(type, blockLength);
      const int32_t width = complex ? 2 : 1;
      for (int32_t j = 0; j < blockLength * width; ++j) {
        Doubles(block, type)[j] = Doubles(signal, type)[at * width + j];
      }
      (void)(complex ? ZelCxSTFTWithICH(ref, block, &settings, carry, &offset)
                     : ZelReSTFTWithICH(ref, block, &settings, carry, &offset));
      QrtFreeArray(block);
      at += blockLength > 0 ? blockLength : 1;
    }
    QrtFailResize(0, 0);
    QrtFreeArray(carry);
    (void)ZelDisposeRefH(ref);
  }
  QrtFreeArray(signal);
  QrtFreeArray(window);
  return 0;
}
