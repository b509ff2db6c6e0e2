// Multi-level DWT and its inverse. The approximation is split again at every level; each level's
// detail goes straight to its slot in the output, filled from the end backwards:
//   [ approx J | detail J | detail J-1 | ... | detail 1 ]        lengths: K_J K_J ... K_1 n
#include "wavelet/dwt.h"

#include <algorithm>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {

Status Decompose(const double* x, std::int32_t n, const double* lo, std::int32_t nLo,
                 const double* hi, std::int32_t nHi, const double* leftExt, const double* rightExt,
                 std::int32_t levels, std::int32_t mode, std::int32_t phase, double* out,
                 std::int32_t nOut, std::int32_t* lengths, std::int32_t lengthCount) {
  if (n <= 0) return kBadLength;
  if (!ValidFilterLengths(nLo, nHi)) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  if (levels <= 0) return kBadLevels;
  if (lengthCount < std::int64_t{levels} + 2) return kBadLength;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);

  // The widest approximation sizes both working buffers. Lengths tend towards about L - p, so a
  // long signal's first level is the widest, while a signal shorter than L grows at first.
  std::int64_t widest = 0;
  for (std::int64_t m = n, j = 0; j < levels; ++j) {
    m = AnalysisLength(m, extension, p);
    widest = std::max(widest, m);
  }
  auto current = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  auto next = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  if (!current || !next) return kNoMemory;

  std::int32_t* slot = lengths + lengthCount - 1;  // filled from the end backwards
  *slot-- = n;
  const double* approx = x;
  std::int64_t m = n;
  std::int64_t total = 0;  // detail coefficients so far
  for (std::int32_t j = 1; j <= levels; ++j) {
    const auto k = static_cast<std::int32_t>(AnalysisLength(m, extension, p));
    *slot-- = k;
    total += k;
    if (nOut < total) return kBadLength;
    const Status s = Analyse(approx, static_cast<std::int32_t>(m), lo, nLo, hi, nHi, leftExt,
                             rightExt, mode, phase, next.data(), k, out + (nOut - total), k);
    if (s != kOk) return s;
    std::swap(current, next);
    approx = current.data();
    m = k;
  }
  *slot = static_cast<std::int32_t>(m);
  if (nOut < total + m) return kBadLength;
  std::copy(approx, approx + m, out + (nOut - total - m));
  return kOk;
}

Status Reconstruct(const double* coeffs, std::int32_t nCoeffs, const std::int32_t* lengths,
                   std::int32_t lengthCount, const double* lo, std::int32_t nLo, const double* hi,
                   std::int32_t nHi, std::int32_t phase, double* out, std::int32_t nOut) {
  if (nCoeffs <= 0 || lengthCount <= 0) return kBadLength;
  if (!ValidFilterLengths(nLo, nHi)) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  // Below three entries there is no level to invert.
  if (lengthCount < 3) return kBadLength;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);

  // Walk the levels once for their lengths, so that no coefficient is read past nCoeffs and the
  // working buffers are sized before any arithmetic. The last level writes straight into out.
  const std::int32_t levels = lengthCount - 2;
  std::int64_t stored = 0;
  std::int64_t m = lengths[0];
  std::int64_t widest = 0;
  for (std::int32_t i = 0; i <= levels; ++i) {
    if (lengths[i] <= 0) return kBadLength;
    stored += lengths[i];
    if (i == 0) continue;
    m = std::min(SynthesisLength(m, extension, p), SynthesisLength(lengths[i], extension, p));
    if (m <= 0) return kBadLength;
    if (i < levels) widest = std::max(widest, m);
  }
  if (stored > nCoeffs) return kBadLength;
  if (nOut < 0 || nOut > m) return kBadLength;
  auto current = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  auto next = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  if (!current || !next) return kNoMemory;

  const double* approx = coeffs;
  m = lengths[0];
  const double* detail = coeffs + lengths[0];
  for (std::int32_t i = 1; i <= levels; ++i) {
    const std::int32_t g = lengths[i];
    const bool last = i == levels;
    const Status s = Synthesise(approx, static_cast<std::int32_t>(m), detail, g, lo, nLo, hi, nHi,
                                phase, last ? out : next.data(), last ? nOut : INT64_MAX);
    if (s != kOk) return s;
    m = std::min(SynthesisLength(m, extension, p), SynthesisLength(g, extension, p));
    detail += g;
    std::swap(current, next);
    approx = current.data();
  }
  return kOk;
}

}  // namespace zel::wav
