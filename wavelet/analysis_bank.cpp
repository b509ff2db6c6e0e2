// Analysis step of the filter bank. Output k of a branch is the dot product of the reversed
// aligned filter with the window xbar(2k + p - L .. 2k + p) of the extended signal. A long
// signal is not copied: windows inside it read it in place, and only its two ends are laid out
// with their extensions,
//   head = e_L | x[0 .. L-1]   (xbar(-L .. L-1))      tail = x[n-L .. n-1] | e_R
// so that every window lies wholly in head, in x, or in tail. A short signal is laid out whole.
#include <algorithm>
#include <cstdint>

#include "core/source/extension.h"
#include "wavelet/bank_kernels.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

// Writes e_L into left[0 .. L-1] and e_R into right[0 .. L-1].
Status Extend(const double* x, std::int32_t n, std::int32_t extension, const double* leftExt,
              const double* rightExt, std::int32_t mode, double* left, double* right) {
  if (mode == ExtUser) {
    // The caller's own samples, taken as they are; without them there is nothing to filter.
    if (extension > 0 && (leftExt == nullptr || rightExt == nullptr)) return kBadLength;
    std::copy(leftExt, leftExt + extension, left);
    std::copy(rightExt, rightExt + extension, right);
    return kOk;
  }
  return ExtendBoundaries(x, n, mode, extension, left, right);
}

// Both branches over outputs [from, to), windows starting at window (output `from`); a branch
// whose output ends before `to` stops there.
void RunRange(const double* window, const double* loRev, const double* hiRev, std::int32_t taps,
              std::int64_t from, std::int64_t to, double* outLo, std::int64_t countLo,
              double* outHi, std::int64_t countHi) {
  const std::int64_t both = std::min({to, countLo, countHi});
  if (both > from) {
    AnalysisKernel(window, loRev, hiRev, taps, both - from, outLo + from, outHi + from);
  }
  const std::int64_t start = std::max(from, both);
  const double* w = window + 2 * (start - from);
  if (countLo > start && to > start) {
    AnalysisKernel(w, loRev, nullptr, taps, std::min(to, countLo) - start, outLo + start, nullptr);
  }
  if (countHi > start && to > start) {
    AnalysisKernel(w, hiRev, nullptr, taps, std::min(to, countHi) - start, outHi + start, nullptr);
  }
}

}  // namespace

Status Analyse(const double* x, std::int32_t n, const double* lo, std::int32_t nLo,
               const double* hi, std::int32_t nHi, const double* leftExt, const double* rightExt,
               std::int32_t mode, std::int32_t phase, double* outLow, std::int32_t nOutLow,
               double* outHigh, std::int32_t nOutHigh) {
  if (n <= 0) return kBadLength;
  if (!ValidFilterLengths(nLo, nHi)) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);
  const std::int64_t taps = std::int64_t{extension} + 1;

  // One block: the aligned pair, both filters reversed, then the laid-out signal or its ends.
  const bool whole = n <= 4 * std::int64_t{extension} + 4;
  const std::int64_t laid = whole ? n + 2 * std::int64_t{extension} : 4 * std::int64_t{extension};
  AlignedPair pair;
  if (pair.Build(lo, nLo, hi, nHi, static_cast<std::size_t>(2 * taps + laid)) != kOk) {
    return kNoMemory;
  }
  double* loRev = pair.scratch();
  double* hiRev = loRev + taps;
  double* head = hiRev + taps;
  double* tail = head + (whole ? extension + n : 2 * std::int64_t{extension});
  if (const Status s =
          Extend(x, n, extension, leftExt, rightExt, mode, head, whole ? tail : tail + extension);
      s != kOk) {
    return s;
  }
  std::reverse_copy(pair.lo(), pair.lo() + taps, loRev);
  std::reverse_copy(pair.hi(), pair.hi() + taps, hiRev);

  const std::int64_t outputs = AnalysisLength(n, extension, p);
  const std::int64_t countLo = std::clamp<std::int64_t>(nOutLow, 0, outputs);
  const std::int64_t countHi = std::clamp<std::int64_t>(nOutHigh, 0, outputs);
  if (whole) {
    std::copy(x, x + n, head + extension);
    RunRange(head + p, loRev, hiRev, extension + 1, 0, outputs, outLow, countLo, outHigh, countHi);
  } else {
    std::copy(x, x + extension, head + extension);
    std::copy(x + n - extension, x + n, tail);
    // Window start t0 = 2k + p - L: before x while t0 < 0, past its end once 2k + p >= n.
    const std::int64_t firstInside = (extension - p + 1) / 2;
    const std::int64_t firstPast = (n - p + 1) / 2;
    RunRange(head + p, loRev, hiRev, extension + 1, 0, firstInside, outLow, countLo, outHigh,
             countHi);
    RunRange(x + (2 * firstInside + p - extension), loRev, hiRev, extension + 1, firstInside,
             firstPast, outLow, countLo, outHigh, countHi);
    RunRange(tail + (2 * firstPast + p - n), loRev, hiRev, extension + 1, firstPast, outputs,
             outLow, countLo, outHigh, countHi);
  }
  // Entries beyond K are set to 0.
  if (nOutLow > countLo) std::fill(outLow + countLo, outLow + nOutLow, 0.0);
  if (nOutHigh > countHi) std::fill(outHigh + countHi, outHigh + nOutHigh, 0.0);
  return kOk;
}

}  // namespace zel::wav
