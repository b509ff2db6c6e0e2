// Synthesis step of the filter bank: each branch is interpolated by 2 with its aligned filter
// (polyphase, see interpolation.cpp) straight into the output, the detail branch added onto the
// approximation branch, so no intermediate sequence is kept.
#include <algorithm>

#include "core/source/memory/allocation.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/interpolation.h"
#include "wavelet/wavra.h"

namespace zel::wav {

Status Synthesise(const double* approx, std::int32_t nA, const double* detail, std::int32_t nD,
                  const double* lo, std::int32_t nLo, const double* hi, std::int32_t nHi,
                  std::int32_t phase, double* out) {
  if (nA <= 0 || nD <= 0 || nLo <= 0 || nHi <= 0) return kBadLength;
  if (phase < 0) return kNegativePhase;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);
  const std::int64_t fromApprox = SynthesisLength(nA, extension, p);
  const std::int64_t fromDetail = SynthesisLength(nD, extension, p);
  if (fromApprox <= 0 || fromDetail <= 0) return kLengthMismatch;

  AlignedPair pair;
  if (pair.Build(lo, nLo, hi, nHi) != kOk) return kNoMemory;
  const std::int64_t count = std::min(fromApprox, fromDetail);
  InterpolateInto(approx, nA, pair.lo(), pair.taps(), 2, p, out, count, false);
  InterpolateInto(detail, nD, pair.hi(), pair.taps(), 2, p, out, count, true);
  return kOk;
}

}  // namespace zel::wav

int32_t SynthesisFilterBank(const double* approx, int32_t nA, const double* detail, int32_t nD,
                            const double* lo, int32_t nLo, const double* hi, int32_t nHi,
                            int32_t phase, double* out) {
  return zel::wav::RunEntry(
      [&] { return zel::wav::Synthesise(approx, nA, detail, nD, lo, nLo, hi, nHi, phase, out); });
}
