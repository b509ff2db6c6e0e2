/*
 * Implements the framing checks, the fold of one windowed frame into N values with its rotation by
 * the time offset, and the two frame loops that store rows in place. FoldFrame windows the first
 * min(L, N) samples into q, zeroes the rest, adds each later N-sample block onto q, then rotates q
 * into out when the offset is not a multiple of N. RealFrameLoop and ComplexFrameLoop hand the
 * shared frame-loop templates a sink whose Row(i) points into the caller's output and whose Done
 * does nothing.
 */
#include "timefreq/stft/framing.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "timefreq/stft/frame_kernels.h"

namespace zel::tf {

Status CheckFrame(const AnalysisFrame& frame) {
  if (frame.L <= 0 || frame.H <= 0 || !IsPowerOfTwo(frame.N)) return kBadWindowSettings;
  return kOk;
}

Status CheckFrames(std::int64_t total, const AnalysisFrame& frame) {
  if (frame.L > 0 && frame.L > total) return kSignalTooShort;
  return CheckFrame(frame);
}

std::int64_t FrameCount(std::int64_t total, std::int32_t L, std::int32_t H) {
  // Example: total = 10, L = 4, H = 3 gives (10 - 4)/3 + 1 = 3 frames, starting at samples 0, 3
  // and 6.
  return total < L ? 0 : (total - L) / H + 1;
}

std::int32_t ReduceOffset(std::int64_t offset, std::int32_t N) {
  // The remainder keeps the sign of offset, so a negative one is lifted by N: offset = -3, N = 8
  // gives -3, then 5.
  const std::int64_t r = offset % N;
  return static_cast<std::int32_t>(r < 0 ? r + N : r);
}

namespace {

// q[k] = x[k*stride] w[k] (or +=) for k < count; the unit stride, the common case, through the
// frame kernels of the active vector level.
template <bool kAdd>
void WindowInto(const double* __restrict x, std::ptrdiff_t stride, const double* __restrict w,
                double* __restrict q, std::int32_t count) {
  if (stride == 1) {
    const FrameKernels& kernels = FrameKernelsFor(ActiveVectorLevel());
    (kAdd ? kernels.windowAdd : kernels.window)(x, w, q, count);
    return;
  }
  for (std::int32_t k = 0; k < count; ++k) {
    q[k] = kAdd ? q[k] + x[k * stride] * w[k] : x[k * stride] * w[k];
  }
}

}  // namespace

void FoldFrame(const double* samples, std::ptrdiff_t stride, const double* window, std::int32_t L,
               double* out, std::int32_t N, std::int32_t offset, double* scratch) {
  const std::int32_t c = ReduceOffset(offset, N);
  // With no rotation the fold is built straight in out; otherwise it is built in scratch and
  // copied rotated, since rotating in place would overwrite values not yet moved.
  double* q = c == 0 ? out : scratch;
  const std::int32_t first = std::min(L, N);
  WindowInto<false>(samples, stride, window, q, first);
  for (std::int32_t k = first; k < N; ++k) q[k] = 0.0;
  // Example: L = 20, N = 8: samples 0-7 are written first, then 8-15 are added onto q[0..7] and
  // 16-19 onto q[0..3].
  for (std::int32_t block = N; block < L; block += N) {
    WindowInto<true>(samples + static_cast<std::ptrdiff_t>(block) * stride, stride, window + block,
                     q, std::min(N, L - block));
  }
  if (c != 0) {  // out[(k + c) mod N] = q[k]
    // Example with N = 8, c = 3: q[0..4] go to out[3..7], then q[5..7] go to out[0..2].
    std::memcpy(out + c, q, sizeof(double) * static_cast<std::size_t>(N - c));
    std::memcpy(out, q + (N - c), sizeof(double) * static_cast<std::size_t>(c));
  }
}

std::int32_t AdvanceOffset(std::int32_t reduced, std::int64_t frames, std::int32_t H,
                           std::int32_t N) {
  const std::int64_t advanced = reduced + frames * H;
  // Past INT32_MAX the state is reduced modulo N instead, which keeps the phase because only the
  // offset modulo N is used.
  return advanced <= INT32_MAX ? static_cast<std::int32_t>(advanced) : ReduceOffset(advanced, N);
}

namespace {

// Rows stored in place: N halfcomplex values, or N complex values at a stride, per frame.
struct RealRows {
  double* out;
  std::int32_t N;
  double* Row(std::int64_t i) { return out + i * N; }
  void Done(std::int64_t, const double*) {}
};

struct ComplexRows {
  double* outRe;
  double* outIm;
  std::ptrdiff_t outStride;
  std::int32_t N;
  ComplexRowSpan Row(std::int64_t i) {
    const std::ptrdiff_t at = i * N * outStride;
    return {outRe + at, outIm + at, outStride};
  }
  void Done(std::int64_t, const double*, const double*, std::ptrdiff_t) {}
};

}  // namespace

Status RealFrameLoop(const double* signal, std::int32_t total, const AnalysisFrame& frame,
                     std::int32_t* offset, double* out) {
  RealRows rows{out, frame.N};
  return RunRealFrames(signal, total, frame, offset, rows);
}

Status ComplexFrameLoop(const double* re, const double* im, std::ptrdiff_t stride,
                        std::int32_t total, const AnalysisFrame& frame, std::int32_t* offset,
                        double* outRe, double* outIm, std::ptrdiff_t outStride) {
  ComplexRows rows{outRe, outIm, outStride, frame.N};
  return RunComplexFrames(re, im, stride, total, frame, offset, rows);
}

}  // namespace zel::tf
