// Synthesis step of the filter bank: both branches are interpolated by 2 with their aligned
// filters, polyphase, in one pass straight into the output (see bank_kernels.cpp), the detail
// part added onto the approximation part; no intermediate sequence is kept.
#include <algorithm>

#include "wavelet/bank_kernels.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {

Status Synthesise(const double* approx, std::int32_t nA, const double* detail, std::int32_t nD,
                  const double* lo, std::int32_t nLo, const double* hi, std::int32_t nHi,
                  std::int32_t phase, double* out, std::int64_t limit) {
  if (nA <= 0 || nD <= 0 || !ValidFilterLengths(nLo, nHi)) return kBadLength;
  if (phase < 0) return kNegativePhase;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);
  const std::int64_t fromApprox = SynthesisLength(nA, extension, p);
  const std::int64_t fromDetail = SynthesisLength(nD, extension, p);
  if (fromApprox <= 0 || fromDetail <= 0) return kLengthMismatch;

  const std::int64_t taps = std::int64_t{extension} + 1;
  AlignedPair pair;
  if (pair.Build(lo, nLo, hi, nHi, static_cast<std::size_t>(2 * taps)) != kOk) return kNoMemory;
  const std::int64_t count = std::min({fromApprox, fromDetail, limit});
  SynthesisKernel(approx, detail, pair.lo(), pair.hi(), pair.taps(), p, out, count, pair.scratch());
  return kOk;
}

}  // namespace zel::wav
