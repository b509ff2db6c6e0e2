// The reassigned spectrogram. Each frame is transformed with three windows: h = w/sqrt(N), the
// time-weighted t[m] = h[m](m - n/2) and the derivative d of h (n = L - 1), giving A, B and C.
// The energy E = |A[k]|^2 of a cell moves by
//   dt = round(Re(B conj A) / E / H) frames,   dk = round(Im(C conj A) / E * N / (2 pi)) bins,
// and is dropped when it leaves the grid.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/source/memory/allocation.h"
#include "timefreq/stft/frame_kernels.h"
#include "timefreq/stft/spectrogram.h"

namespace zel::tf {
namespace {

void ReassignmentWindows(const double* w, std::int32_t L, std::int32_t N, double* h, double* t,
                         double* d) {
  const double scale = std::sqrt(1.0 / N);
  for (std::int32_t m = 0; m < L; ++m) h[m] = w[m] * scale;
  const std::int32_t n = L - 1;
  for (std::int32_t m = 0; m < L; ++m) t[m] = h[m] * (m - n / 2.0);
  if (n == 0) {  // one sample has no slope: its energy stays where it is
    d[0] = 0.0;
    return;
  }
  const double trend = (h[n] - h[0]) / n;
  for (std::int32_t m = 1; m < n; ++m) d[m] = (h[m + 1] - h[m - 1]) / 2;
  d[0] = (h[n] + h[1] + trend) / 2;
  d[n] = (-h[n - 1] - h[0] + trend) / 2;
}

// The energy of the whole signal in four running sums: one sum is a chain of dependent adds,
// each waiting for the one before (about 3% of a 2^20-sample reassigned spectrogram).
double SignalThreshold(const double* x, std::int64_t values, std::int32_t len) {
  double sums[4] = {0.0, 0.0, 0.0, 0.0};
  std::int64_t j = 0;
  for (; j + 4 <= values; j += 4) {
    for (int lane = 0; lane < 4; ++lane) sums[lane] += x[j + lane] * x[j + lane];
  }
  for (; j < values; ++j) sums[0] += x[j] * x[j];
  const double energy = (sums[0] + sums[1]) + (sums[2] + sums[3]);
  return 1e-6 * energy / len;
}

// Folds one frame under the three windows h, t, d (no rotation), reading x every stride doubles;
// the samples of a window no longer than the transform, at unit stride, are read once for all
// three.
void FoldThree(const double* x, std::ptrdiff_t stride, const double* const win[3], std::int32_t L,
               double* const out[3], std::int32_t N) {
  if (stride == 1 && L <= N) {
    FrameKernelsFor(ActiveVectorLevel()).windowThree(x, win, out, L);
    for (int w = 0; w < 3; ++w) std::fill(out[w] + L, out[w] + N, 0.0);
    return;
  }
  for (int w = 0; w < 3; ++w) FoldFrame(x, stride, win[w], L, out[w], N, 0, nullptr);
}

// The adds of one frame, held back until the next frame's transforms are done. On noise-like
// signals low-energy cells move far, so their targets lie all over the matrix; each target line
// is prefetched when found and is in cache by the time its add runs. The adds keep their order,
// so the sums are those of adding at once.
class DeferredAdds {
 public:
  explicit DeferredAdds(std::int32_t cells)
      : index_(Buffer<std::int64_t>::Allocate(static_cast<std::size_t>(cells))),
        energy_(Buffer<double>::Allocate(static_cast<std::size_t>(cells))) {}
  explicit operator bool() const { return index_ && energy_; }

  void Push(double* S, std::int64_t index, double energy) {
    __builtin_prefetch(S + index, 1);
    index_[count_] = index;
    energy_[count_] = energy;
    ++count_;
  }
  void Flush(double* S) {
    for (std::int32_t j = 0; j < count_; ++j) S[index_[j]] += energy_[j];
    count_ = 0;
  }

 private:
  Buffer<std::int64_t> index_;
  Buffer<double> energy_;
  std::int32_t count_ = 0;
};

// floor(x) for |x| < 2^62, by truncation: portable builds have no rounding instruction, and a
// library floor per cell would cost more than the transforms.
inline std::int64_t FloorToInt(double x) {
  const auto t = static_cast<std::int64_t>(x);
  return t - (x < static_cast<double>(t) ? 1 : 0);
}

// Per-bin values of one frame: energy, time shift and bin shift.
struct FrameOperators {
  double* E;
  double* dt;
  double* dk;
};

// The reassignment operators of bins k0..k1-1 of one frame: the energy E and the time and bin
// shifts plus 1/2, not yet floored. Spectrum w (A, B, C) has real parts re[w][k] and imaginary
// parts im[w][kImStride*k], so the real path reads its halfcomplex rows (Im X[k] at N - k, im
// pointing at N) and the complex path its split ones. A loop of its own so that it vectorises; a
// zero energy gives non-finite shifts here, which Move does not read.
template <std::ptrdiff_t kImStride>
void ComputeOperators(const double* __restrict ar, const double* __restrict ai,
                      const double* __restrict br, const double* __restrict bi,
                      const double* __restrict cr, const double* __restrict ci, std::int32_t k0,
                      std::int32_t k1, double framesPerSample, double binsPerRadian,
                      double* __restrict E, double* __restrict dt, double* __restrict dk) {
  for (std::int32_t k = k0; k < k1; ++k) {
    const double a = ar[k], b = ai[kImStride * k];
    const double energy = a * a + b * b;
    const double inverse = 1.0 / energy;
    E[k] = energy;
    dt[k] = (br[k] * a + bi[kImStride * k] * b) * inverse * framesPerSample + 0.5;
    dk[k] = (ci[kImStride * k] * a - cr[k] * b) * inverse * binsPerRadian + 0.5;
  }
}

template <std::ptrdiff_t kImStride>
void ComputeOperators(const double* const re[3], const double* const im[3], std::int32_t k0,
                      std::int32_t k1, double framesPerSample, double binsPerRadian,
                      const FrameOperators& ops) {
  ComputeOperators<kImStride>(re[0], im[0], re[1], im[1], re[2], im[2], k0, k1, framesPerSample,
                              binsPerRadian, ops.E, ops.dt, ops.dk);
}

// Moves one cell's energy to its reassigned place in S (F rows of cols) through the queue.
struct Reassigner {
  std::int64_t F;
  std::int32_t N, cols;
  double framesPerSample;  // 1/H
  double binsPerRadian;    // N/(2 pi)
  bool real;
  double threshold;

  void Move(DeferredAdds& adds, double* S, std::int64_t i, std::int32_t k, double E, double dt,
            double dk) const {
    std::int64_t ti = i, tk = k;
    // A complex cell moves when E reaches the threshold; a silent one (E = 0, only possible
    // when the whole signal is zero) has nowhere to go and would give 0/0.
    const bool moves = real ? E > threshold : E >= threshold && E > 0;
    if (moves) {
      constexpr double kLimit = 4611686018427387904.0;  // 2^62
      if (std::abs(dt) < kLimit && std::abs(dk) < kLimit) {
        ti = i + FloorToInt(dt);
        if (ti < 0 || ti >= F) return;        // left the grid in time: dropped
        tk = (k - FloorToInt(dk)) & (N - 1);  // N is a power of two
        if (real && tk > N / 2) tk = N - tk;
      } else if (std::isfinite(dt) && std::isfinite(dk)) {
        return;  // a shift beyond any grid
      }          // a non-finite shift (from non-finite samples) leaves the cell in place
    }
    if (real && tk >= N / 2) return;
    adds.Push(S, ti * cols + tk, E);
  }

  void MoveFrame(DeferredAdds& adds, double* S, std::int64_t i, const FrameOperators& ops) const {
    for (std::int32_t k = 0; k < cols; ++k) Move(adds, S, i, k, ops.E[k], ops.dt[k], ops.dk[k]);
  }
};

Reassigner MakeReassigner(std::int64_t F, const AnalysisFrame& frame, bool real, double threshold) {
  return Reassigner{
      F,    frame.N,  real ? frame.N / 2 : frame.N, 1.0 / frame.H, frame.N / (2 * std::numbers::pi),
      real, threshold};
}

}  // namespace

Status RealReassignedSpectrogram(const double* x, std::int32_t len, const AnalysisFrame& frame,
                                 double* S) {
  if (const Status s = CheckFrames(len, frame); s != kOk) return s;
  const std::int32_t L = frame.L, N = frame.N, cols = N / 2;
  const std::int64_t F = FrameCount(len, L, frame.H);
  if (cols == 0) return kOk;  // N = 1: no columns, nothing to write
  auto windows = Buffer<double>::Allocate(3 * static_cast<std::uint64_t>(L));
  auto work = Buffer<double>::Allocate(9 * static_cast<std::uint64_t>(N));
  DeferredAdds adds(cols);
  if (!windows || !work || !adds) return kNoMemory;
  double *h = windows.data(), *t = h + L, *d = t + L;
  double* const folds[3] = {work.data(), work.data() + N, work.data() + 2 * N};
  double *A = work.data() + 3 * N, *B = A + N, *C = B + N;
  double* const spectra[3] = {A, B, C};
  const double* const spectraIm[3] = {A + N, B + N, C + N};  // Im X[k] at N - k
  const FrameOperators ops{C + N, C + 2 * N, C + 3 * N};
  const double* const windowsOf[3] = {h, t, d};
  ReassignmentWindows(frame.window, L, N, h, t, d);
  for (std::int64_t j = 0; j < F * cols; ++j) S[j] = 0.0;
  ScopedPlan plan(N);
  if (!plan) return kNoMemory;
  const Reassigner reassign = MakeReassigner(F, frame, true, SignalThreshold(x, len, len));
  for (std::int64_t i = 0; i < F; ++i) {
    FoldThree(x + i * frame.H, 1, windowsOf, L, folds, N);
    for (int w = 0; w < 3; ++w) {
      if (const Status s = fft::RealFFT(plan.get(), folds[w], spectra[w], 1, 1, N); s != kOk) {
        return s;
      }
    }
    // bin 0 is real and keeps its bin
    ops.E[0] = A[0] * A[0];
    ops.dt[0] = B[0] * A[0] * (1.0 / ops.E[0]) * reassign.framesPerSample + 0.5;
    ops.dk[0] = 0.5;
    ComputeOperators<-1>(spectra, spectraIm, 1, cols, reassign.framesPerSample,
                         reassign.binsPerRadian, ops);
    adds.Flush(S);
    reassign.MoveFrame(adds, S, i, ops);
  }
  adds.Flush(S);
  return kOk;
}

Status ComplexReassignedSpectrogram(const double* x, std::int32_t len, const AnalysisFrame& frame,
                                    double* S) {
  if (const Status s = CheckFrames(len, frame); s != kOk) return s;
  const std::int32_t L = frame.L, N = frame.N;
  const std::int64_t F = FrameCount(len, L, frame.H);
  auto windows = Buffer<double>::Allocate(3 * static_cast<std::uint64_t>(L));
  auto work = Buffer<double>::Allocate(15 * static_cast<std::uint64_t>(N));
  DeferredAdds adds(N);
  if (!windows || !work || !adds) return kNoMemory;
  double *h = windows.data(), *t = h + L, *d = t + L;
  // folds of the real parts, of the imaginary parts, spectra re, im, then the operators
  double* part[15];
  for (int j = 0; j < 15; ++j) part[j] = work.data() + j * static_cast<std::ptrdiff_t>(N);
  double* const foldsRe[3] = {part[0], part[1], part[2]};
  double* const foldsIm[3] = {part[3], part[4], part[5]};
  double* const re[3] = {part[6], part[7], part[8]};  // A, B, C
  double* const im[3] = {part[9], part[10], part[11]};
  const FrameOperators ops{part[12], part[13], part[14]};
  const double* const windowsOf[3] = {h, t, d};
  ReassignmentWindows(frame.window, L, N, h, t, d);
  for (std::int64_t j = 0; j < F * N; ++j) S[j] = 0.0;
  ScopedPlan plan(N);
  if (!plan) return kNoMemory;
  const Reassigner reassign =
      MakeReassigner(F, frame, false, SignalThreshold(x, 2 * std::int64_t{len}, len));
  for (std::int64_t i = 0; i < F; ++i) {
    const double* samples = x + 2 * i * frame.H;
    FoldThree(samples, 2, windowsOf, L, foldsRe, N);
    FoldThree(samples + 1, 2, windowsOf, L, foldsIm, N);
    for (int w = 0; w < 3; ++w) {
      if (const Status s =
              fft::ComplexFFT(plan.get(), foldsRe[w], foldsIm[w], re[w], im[w], 1, 1, N);
          s != kOk) {
        return s;
      }
    }
    ComputeOperators<1>(re, im, 0, N, reassign.framesPerSample, reassign.binsPerRadian, ops);
    adds.Flush(S);
    reassign.MoveFrame(adds, S, i, ops);
  }
  adds.Flush(S);
  return kOk;
}

}  // namespace zel::tf
