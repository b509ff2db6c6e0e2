// Gabor analysis on the frame loops of the spectrograms, over a periodically extended copy of
// the signal; Gabor synthesis by overlap-add of inverse transforms into an accumulator that is
// folded back onto one period. Both engines stop at, and report, the first failing transform.
#include "timefreq/gabor/gabor_transform.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "fft/fft.h"
#include "timefreq/gabor/lattice.h"

namespace zel::tf {

std::int64_t GaborRows(std::int64_t len, std::int32_t dM) {
  return (len + dM - 1) / dM;
}

namespace {

// width doubles per sample (1 real, 2 complex). buffer[t] = x~[(t - L/2) mod e] for
// t < L + e, x~ the signal followed by e - len zeros; a window longer than e wraps around
// the e samples as often as it needs.
void ExtendPeriodically(const double* x, std::int32_t len, std::int64_t e, std::int32_t L,
                        std::size_t width, double* buffer) {
  std::int64_t src = ((-static_cast<std::int64_t>(L / 2)) % e + e) % e;
  for (std::int64_t t = 0; t < L + e; ++t) {
    for (std::size_t c = 0; c < width; ++c) {
      buffer[static_cast<std::size_t>(t) * width + c] =
          src < len ? x[static_cast<std::size_t>(src) * width + c] : 0.0;
    }
    if (++src == e) src = 0;
  }
}

[[nodiscard]] Status Analysis(const double* signal, std::int32_t len, const AnalysisFrame& frame,
                              double* rows, bool complex) {
  if (len <= 0) return kSignalTooShort;
  if (const Status s = CheckGaborLattice(frame); s != kOk) return s;
  const std::int64_t R = GaborRows(len, frame.H);
  const std::int64_t e = R * frame.H;
  // R frames of L samples every dM samples span L + (R - 1) dM samples of the buffer.
  const std::int64_t total = frame.L + (R - 1) * frame.H;
  if (frame.L + e > INT32_MAX) return kNoMemory;
  const std::size_t width = complex ? 2 : 1;
  auto buffer = Buffer<double>::Allocate(static_cast<std::uint64_t>(frame.L + e) * width);
  if (!buffer) return kNoMemory;
  ExtendPeriodically(signal, len, e, frame.L, width, buffer.data());
  std::int32_t offset = 0;  // each row's phase refers to its position m dM in the buffer
  if (complex) {
    return ComplexFrameLoop(buffer.data(), buffer.data() + 1, 2, static_cast<std::int32_t>(total),
                            frame, &offset, rows, rows + 1, 2);
  }
  return RealFrameLoop(buffer.data(), static_cast<std::int32_t>(total), frame, &offset, rows);
}

// out[j * kStride] += a[j] * b[j] for j < count.
template <int kStride>
void AddProducts(double* __restrict out, const double* __restrict a, const double* __restrict b,
                 std::int32_t count) {
  for (std::int32_t j = 0; j < count; ++j) out[j * kStride] += a[j] * b[j];
}

[[nodiscard]] Status Synthesis(const double* rows, std::int32_t R, std::int32_t columns,
                               const AnalysisFrame& frame, double* output, std::int32_t outLen,
                               bool complex) {
  if (R <= 0 || outLen <= 0 || columns <= 0) return kSignalTooShort;
  if (frame.N != columns) return kBadWindowSettings;
  if (const Status s = CheckGaborLattice(frame); s != kOk) return s;
  const std::int32_t L = frame.L, dM = frame.H, N = frame.N;
  const std::int64_t e = static_cast<std::int64_t>(R) * dM;
  const std::size_t width = complex ? 2 : 1;
  const auto accLen = static_cast<std::uint64_t>(L + e);
  auto acc = Buffer<double>::Zeroed(accLen * width);
  auto scaled = Buffer<double>::Allocate(static_cast<std::size_t>(L));
  // one row copy (the inverse real transform works in its input) and the transformed segment
  auto seg = Buffer<double>::Allocate(3 * static_cast<std::uint64_t>(N));
  if (!acc || !scaled || !seg) return kNoMemory;
  for (std::int32_t n = 0; n < L; ++n) scaled[n] = dM * frame.window[n];
  ScopedPlan plan(N);
  if (!plan) return kNoMemory;
  double* segRe = seg.data();
  double* segIm = segRe + N;
  double* copy = segIm + N;

  for (std::int32_t m = 0; m < R; ++m) {
    const std::size_t rowAt = static_cast<std::size_t>(m) * N * width;
    Status s;
    if (complex) {
      s = fft::InverseComplexFFT(plan.get(), rows + rowAt, rows + rowAt + 1, segRe, segIm, 2, 1, N);
    } else {
      std::memcpy(copy, rows + rowAt, sizeof(double) * static_cast<std::size_t>(N));
      s = fft::InverseRealFFT(plan.get(), copy, segRe, 1, 1, N);
    }
    if (s != kOk) return s;
    // acc[m dM + n] += seg[(n + m dM) mod N] * dM h[n]: the rotation undoes the analysis's.
    // Taken in runs over which the segment index does not wrap, so each run vectorises.
    const std::int64_t start = static_cast<std::int64_t>(m) * dM;
    std::int32_t at = static_cast<std::int32_t>(start % N);
    double* out = acc.data() + static_cast<std::size_t>(start) * width;
    for (std::int32_t n = 0; n < L;) {
      const std::int32_t run = std::min(N - at, L - n);
      if (complex) {
        AddProducts<2>(out + 2 * static_cast<std::size_t>(n), segRe + at, scaled.data() + n, run);
        AddProducts<2>(out + 2 * static_cast<std::size_t>(n) + 1, segIm + at, scaled.data() + n,
                       run);
      } else {
        AddProducts<1>(out + n, segRe + at, scaled.data() + n, run);
      }
      n += run;
      at = 0;
    }
  }

  // Position p of the accumulator is sample (p - L/2) mod e of the period: the L/2 positions
  // before it and the L - L/2 after it fold back, wrapping as often as a long window needs.
  //
  //   acc:  | head (L/2) | period: samples 0 .. e-1 | tail (L - L/2) |
  //            `----------------> + <-------------------'
  const std::int64_t half = L / 2;
  auto fold = [&](std::int64_t p) {
    const std::int64_t t = ((p - half) % e + e) % e;
    for (std::size_t c = 0; c < width; ++c) {
      acc[static_cast<std::size_t>(half + t) * width + c] +=
          acc[static_cast<std::size_t>(p) * width + c];
    }
  };
  for (std::int64_t p = half + e; p < L + e; ++p) fold(p);
  for (std::int64_t p = 0; p < half; ++p) fold(p);

  const std::int64_t kept = outLen < e ? outLen : e;
  std::memcpy(output, acc.data() + static_cast<std::size_t>(half) * width,
              sizeof(double) * static_cast<std::size_t>(kept) * width);
  for (std::size_t j = static_cast<std::size_t>(kept) * width;
       j < static_cast<std::size_t>(outLen) * width; ++j) {
    output[j] = 0.0;
  }
  return kOk;
}

}  // namespace

Status RealGaborAnalysis(const double* signal, std::int32_t len, const AnalysisFrame& frame,
                         double* rows) {
  return Analysis(signal, len, frame, rows, false);
}

Status ComplexGaborAnalysis(const double* signal, std::int32_t len, const AnalysisFrame& frame,
                            double* rows) {
  return Analysis(signal, len, frame, rows, true);
}

Status RealGaborSynthesis(const double* rows, std::int32_t R, std::int32_t columns,
                          const AnalysisFrame& frame, double* output, std::int32_t outLen) {
  return Synthesis(rows, R, columns, frame, output, outLen, false);
}

Status ComplexGaborSynthesis(const double* rows, std::int32_t R, std::int32_t columns,
                             const AnalysisFrame& frame, double* output, std::int32_t outLen) {
  return Synthesis(rows, R, columns, frame, output, outLen, true);
}

}  // namespace zel::tf
