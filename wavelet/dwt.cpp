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
namespace {

// Two working approximations of `widest` doubles each: in the caller's room when it is large
// enough, else in a block of their own.
class WorkPair {
 public:
  [[nodiscard]] bool Take(std::int64_t widest, double* work, std::int64_t workLength) {
    if (work == nullptr || workLength < 2 * widest) {
      owned_ = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(widest));
      if (!owned_) return false;
      work = owned_.data();
    }
    current_ = work;
    next_ = work + widest;
    return true;
  }
  double* current() { return current_; }
  double* next() { return next_; }
  void Swap() { std::swap(current_, next_); }

 private:
  Buffer<double> owned_;
  double* current_ = nullptr;
  double* next_ = nullptr;
};

// The widest approximation of the decomposition. Lengths tend towards about L - p, so a long
// signal's first level is the widest, while a signal shorter than L grows at first.
std::int64_t WidestApproximation(std::int32_t n, std::int32_t extension, std::int32_t p,
                                 std::int32_t levels) {
  std::int64_t widest = 0;
  for (std::int64_t m = n, j = 0; j < levels; ++j) {
    m = AnalysisLength(m, extension, p);
    widest = std::max(widest, m);
  }
  return widest;
}

// Checks the lengths of a reconstruction and finds its widest inner level (the last level
// writes straight into out) and the reconstructed length. kBadLength for lengths it refuses.
Status ReconstructionShape(const std::int32_t* lengths, std::int32_t lengthCount,
                           std::int32_t extension, std::int32_t p, std::int64_t* stored,
                           std::int64_t* widest, std::int64_t* rebuilt) {
  const std::int32_t levels = lengthCount - 2;
  *stored = 0;
  *widest = 0;
  std::int64_t m = lengths[0];
  for (std::int32_t i = 0; i <= levels; ++i) {
    if (lengths[i] <= 0) return kBadLength;
    *stored += lengths[i];
    if (i == 0) continue;
    m = std::min(SynthesisLength(m, extension, p), SynthesisLength(lengths[i], extension, p));
    if (m <= 0) return kBadLength;
    if (i < levels) *widest = std::max(*widest, m);
  }
  *rebuilt = m;
  return kOk;
}

}  // namespace

std::int64_t DecomposeWorkLength(std::int32_t n, std::int32_t extension, std::int32_t p,
                                 std::int32_t levels) {
  return 2 * WidestApproximation(n, extension, p, levels);
}

std::int64_t ReconstructWorkLength(const std::int32_t* lengths, std::int32_t lengthCount,
                                   std::int32_t extension, std::int32_t p) {
  if (lengthCount < 3) return 0;
  std::int64_t stored = 0, widest = 0, rebuilt = 0;
  if (ReconstructionShape(lengths, lengthCount, extension, p, &stored, &widest, &rebuilt) != kOk) {
    return 0;
  }
  return 2 * widest;
}

Status Decompose(const double* x, std::int32_t n, const double* lo, std::int32_t nLo,
                 const double* hi, std::int32_t nHi, const double* leftExt, const double* rightExt,
                 std::int32_t levels, std::int32_t mode, std::int32_t phase, double* out,
                 std::int32_t nOut, std::int32_t* lengths, std::int32_t lengthCount, double* work,
                 std::int64_t workLength) {
  if (n <= 0) return kBadLength;
  if (!ValidFilterLengths(nLo, nHi)) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  if (levels <= 0) return kBadLevels;
  if (lengthCount < std::int64_t{levels} + 2) return kBadLength;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);

  // The widest approximation sizes both working buffers.
  WorkPair buffers;
  if (!buffers.Take(WidestApproximation(n, extension, p, levels), work, workLength)) {
    return kNoMemory;
  }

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
                             rightExt, mode, phase, buffers.next(), k, out + (nOut - total), k);
    if (s != kOk) return s;
    buffers.Swap();
    approx = buffers.current();
    m = k;
  }
  *slot = static_cast<std::int32_t>(m);
  if (nOut < total + m) return kBadLength;
  std::copy(approx, approx + m, out + (nOut - total - m));
  return kOk;
}

Status Reconstruct(const double* coeffs, std::int32_t nCoeffs, const std::int32_t* lengths,
                   std::int32_t lengthCount, const double* lo, std::int32_t nLo, const double* hi,
                   std::int32_t nHi, std::int32_t phase, double* out, std::int32_t nOut,
                   double* work, std::int64_t workLength) {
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
  std::int64_t stored = 0, widest = 0, m = 0;
  if (const Status s =
          ReconstructionShape(lengths, lengthCount, extension, p, &stored, &widest, &m);
      s != kOk) {
    return s;
  }
  if (stored > nCoeffs) return kBadLength;
  if (nOut < 0 || nOut > m) return kBadLength;
  WorkPair buffers;
  if (!buffers.Take(widest, work, workLength)) return kNoMemory;

  const double* approx = coeffs;
  m = lengths[0];
  const double* detail = coeffs + lengths[0];
  for (std::int32_t i = 1; i <= levels; ++i) {
    const std::int32_t g = lengths[i];
    const bool last = i == levels;
    const Status s = Synthesise(approx, static_cast<std::int32_t>(m), detail, g, lo, nLo, hi, nHi,
                                phase, last ? out : buffers.next(), last ? nOut : INT64_MAX);
    if (s != kOk) return s;
    m = std::min(SynthesisLength(m, extension, p), SynthesisLength(g, extension, p));
    detail += g;
    buffers.Swap();
    approx = buffers.current();
  }
  return kOk;
}

}  // namespace zel::wav
