// Analysis step of the filter bank. The signal is laid once into a buffer with its extensions,
//   buf = e_L | x | e_R   (L + n + L samples, buf[L + t] = xbar(t)),
// and each branch keeps the odd or even samples of the full convolution with its aligned filter:
// output k is the dot product of the reversed filter with buf[p + 2k .. p + 2k + L].
#include <algorithm>
#include <cstdint>

#include "core/source/extension.h"
#include "core/source/memory/allocation.h"
#include "wavelet/decimation.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

// Writes the extensions of x into buf[0 .. L-1] and buf[L + n .. L + n + L - 1].
Status Extend(const double* x, std::int32_t n, std::int32_t extension, const double* leftExt,
              const double* rightExt, std::int32_t mode, double* buf) {
  double* right = buf + extension + n;
  if (mode == ExtUser) {
    // The caller's own samples, taken as they are; without them there is nothing to filter.
    if (extension > 0 && (leftExt == nullptr || rightExt == nullptr)) return kBadLength;
    std::copy(leftExt, leftExt + extension, buf);
    std::copy(rightExt, rightExt + extension, right);
    return kOk;
  }
  return ExtendBoundaries(x, n, mode, extension, buf, right);
}

void Branch(const double* buf, std::int64_t size, const double* h, std::int32_t taps,
            std::int32_t p, double* out, std::int32_t nOut) {
  if (nOut <= 0) return;
  std::fill(out, out + nOut, 0.0);
  const std::int64_t count = std::min<std::int64_t>(nOut, DecimatedLength(size, taps, 2, p));
  DecimateBuffer(buf, h, taps, 2, p, out, static_cast<std::int32_t>(count));
}

}  // namespace

Status Analyse(const double* x, std::int32_t n, const double* lo, std::int32_t nLo,
               const double* hi, std::int32_t nHi, const double* leftExt, const double* rightExt,
               std::int32_t mode, std::int32_t phase, double* outLow, std::int32_t nOutLow,
               double* outHigh, std::int32_t nOutHigh) {
  if (n <= 0) return kBadLength;
  if (nLo <= 0 || nHi <= 0) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);

  AlignedPair pair;
  if (pair.Build(lo, nLo, hi, nHi) != kOk) return kNoMemory;
  const std::int64_t size = std::int64_t{n} + 2 * std::int64_t{extension};
  auto buf = Buffer<double>::Allocate(static_cast<std::size_t>(size));
  if (!buf) return kNoMemory;
  if (const Status s = Extend(x, n, extension, leftExt, rightExt, mode, buf.data()); s != kOk) {
    return s;
  }
  std::copy(x, x + n, buf.data() + extension);

  Branch(buf.data(), size, pair.lo(), pair.taps(), p, outLow, nOutLow);
  Branch(buf.data(), size, pair.hi(), pair.taps(), p, outHigh, nOutHigh);
  return kOk;
}

}  // namespace zel::wav

int32_t AnalysisFilterBank(const double* x, int32_t n, const double* lo, int32_t nLo,
                           const double* hi, int32_t nHi, const double* leftExt,
                           const double* rightExt, int32_t mode, int32_t phase, double* outLow,
                           int32_t nOutLow, double* outHigh, int32_t nOutHigh) {
  return zel::wav::RunEntry([&] {
    return zel::wav::Analyse(x, n, lo, nLo, hi, nHi, leftExt, rightExt, mode, phase, outLow,
                             nOutLow, outHigh, nOutHigh);
  });
}
