// Framing shared by the spectrograms, the streaming STFT and the Gabor transform: each frame is
// windowed and folded to N values, so a window longer than the transform needs no longer FFT,
// and rotated by the frame's time offset, so its phase refers to absolute sample positions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "core/source/power_of_two.h"
#include "fft/fft.h"
#include "fft/scoped_plan.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

struct AnalysisFrame {
  const double* window;  // w[0 .. L-1]
  std::int32_t L;        // window length
  std::int32_t H;        // time step
  std::int32_t N;        // frequency bins (transform length)
};

// 19 unless L > 0, H > 0 and N a positive power of two.
[[nodiscard]] Status CheckFrame(const AnalysisFrame& frame);

// 1 when a positive window is longer than the total samples, else CheckFrame's answer.
[[nodiscard]] Status CheckFrames(std::int64_t total, const AnalysisFrame& frame);

// Frames of length L every H samples that fit in total samples: floor((total - L)/H) + 1, or 0
// when total < L.
std::int64_t FrameCount(std::int64_t total, std::int32_t L, std::int32_t H);

// Offsets are taken modulo N into [0, N): the phase factor e^(-2 pi i k o/N) depends on o mod N
// only, so a negative offset means the same as its non-negative remainder.
std::int32_t ReduceOffset(std::int64_t offset, std::int32_t N);

// q[k] = sum of x[m]*w[m] over m in [0, L) with m mod N = k; out[(k + o) mod N] = q[k].
// x is read every stride doubles; scratch holds N doubles (unused when o mod N = 0).
//
//   x*w:  | block 0 (N) | block 1 (N) | rest (L mod N) |    all added onto q[0 .. N-1]
void FoldFrame(const double* samples, std::ptrdiff_t stride, const double* window, std::int32_t L,
               double* out, std::int32_t N, std::int32_t offset, double* scratch);

// Where a complex frame loop writes one row: real and imaginary parts at a stride.
struct ComplexRowSpan {
  double* re;
  double* im;
  std::ptrdiff_t stride;
};

// Frame loops over any destination: for every frame i the sink gives the row to transform into
// (Row(i)) and is told when it holds the spectrum (Done(i, row)). The loops below store rows in
// place; the spectrograms turn each row into powers at once, so no F x N spectrum is kept.
template <class Sink>
[[nodiscard]] Status RunRealFrames(const double* signal, std::int32_t total,
                                   const AnalysisFrame& frame, std::int32_t* offset, Sink& sink);
template <class Sink>
[[nodiscard]] Status RunComplexFrames(const double* re, const double* im, std::ptrdiff_t stride,
                                      std::int32_t total, const AnalysisFrame& frame,
                                      std::int32_t* offset, Sink& sink);

// For every frame i (samples from i*H): fold with the offset state, RealFFT into row i of out
// (N halfcomplex values per row), then offset += H. The offset state is first reduced modulo N
// and leaves as (offset mod N) + F*H. Codes: 1 when L > total, 19 for bad settings, -20001, or
// the transform's code (the loop stops there).
[[nodiscard]] Status RealFrameLoop(const double* signal, std::int32_t total,
                                   const AnalysisFrame& frame, std::int32_t* offset, double* out);

// The same over complex samples re[j*stride], im[j*stride] (stride 2 for interleaved samples):
// real and imaginary parts folded apart, ComplexFFT into row i at outRe/outIm + i*N*outStride.
[[nodiscard]] Status ComplexFrameLoop(const double* re, const double* im, std::ptrdiff_t stride,
                                      std::int32_t total, const AnalysisFrame& frame,
                                      std::int32_t* offset, double* outRe, double* outIm,
                                      std::ptrdiff_t outStride);

// The offset state after frames: kept as (offset mod N) + F*H while that fits an int32, else
// reduced modulo N again (the same phase).
std::int32_t AdvanceOffset(std::int32_t reduced, std::int64_t frames, std::int32_t H,
                           std::int32_t N);

// A plan acquired for one call's frames and given back at the end of the scope.
using fft::ScopedPlan;

// Sinks that keep only powers say so (kPhaseFree) and get their frames unrotated: rotating a
// frame changes its spectrum's phases only.
template <class Sink>
constexpr bool PhaseFree() {
  if constexpr (requires { Sink::kPhaseFree; }) {
    return Sink::kPhaseFree;
  } else {
    return false;
  }
}
// The rotation's scratch lies this far past the folded frame: a whole number of pages apart,
// loads from one and stores to the other would be taken for each other's (4 KiB aliasing).
inline constexpr std::uint64_t kRotationGap = 8;

template <class Sink>
Status RunRealFrames(const double* signal, std::int32_t total, const AnalysisFrame& frame,
                     std::int32_t* offset, Sink& sink) {
  if (const Status s = CheckFrames(total, frame); s != kOk) return s;
  const std::int32_t N = frame.N;
  auto fold = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(N) + kRotationGap);
  if (!fold) return kNoMemory;
  ScopedPlan plan(N);
  if (!plan) return kNoMemory;
  const std::int64_t frames = FrameCount(total, frame.L, frame.H);
  const std::int32_t start = ReduceOffset(*offset, N);
  for (std::int64_t i = 0; i < frames; ++i) {
    const auto o = PhaseFree<Sink>() ? 0 : static_cast<std::int32_t>((start + i * frame.H) % N);
    FoldFrame(signal + i * frame.H, 1, frame.window, frame.L, fold.data(), N, o,
              fold.data() + N + kRotationGap);
    double* row = sink.Row(i);
    if (const Status s = fft::RealFFT(plan.get(), fold.data(), row, 1, 1, N); s != kOk) {
      *offset = AdvanceOffset(start, i, frame.H, N);
      return s;
    }
    sink.Done(i, row);
  }
  *offset = AdvanceOffset(start, frames, frame.H, N);
  return kOk;
}

template <class Sink>
Status RunComplexFrames(const double* re, const double* im, std::ptrdiff_t stride,
                        std::int32_t total, const AnalysisFrame& frame, std::int32_t* offset,
                        Sink& sink) {
  if (const Status s = CheckFrames(total, frame); s != kOk) return s;
  const std::int32_t N = frame.N;
  auto fold = Buffer<double>::Allocate(3 * static_cast<std::uint64_t>(N) + kRotationGap);
  if (!fold) return kNoMemory;
  double* foldRe = fold.data();
  double* foldIm = foldRe + N;
  double* scratch = foldIm + N + kRotationGap;
  ScopedPlan plan(N);
  if (!plan) return kNoMemory;
  const std::int64_t frames = FrameCount(total, frame.L, frame.H);
  const std::int32_t start = ReduceOffset(*offset, N);
  for (std::int64_t i = 0; i < frames; ++i) {
    const auto o = PhaseFree<Sink>() ? 0 : static_cast<std::int32_t>((start + i * frame.H) % N);
    const std::ptrdiff_t first = i * frame.H * stride;
    FoldFrame(re + first, stride, frame.window, frame.L, foldRe, N, o, scratch);
    FoldFrame(im + first, stride, frame.window, frame.L, foldIm, N, o, scratch);
    auto [rowRe, rowIm, rowStride] = sink.Row(i);
    if (const Status s = fft::ComplexFFT(plan.get(), foldRe, foldIm, rowRe, rowIm, 1, rowStride, N);
        s != kOk) {
      *offset = AdvanceOffset(start, i, frame.H, N);
      return s;
    }
    sink.Done(i, rowRe, rowIm, rowStride);
  }
  *offset = AdvanceOffset(start, frames, frame.H, N);
  return kOk;
}

}  // namespace zel::tf
