// The reassigned spectrogram. Each frame is transformed with three windows: h = w/sqrt(N), the
// time-weighted t[m] = h[m](m - n/2) and the derivative d of h (n = L - 1), giving A, B and C.
// The energy E = |A[k]|^2 of a cell moves by
//   dt = round(Re(B conj A) / E / H) frames,   dk = round(Im(C conj A) / E * N / (2 pi)) bins,
// and is dropped when it leaves the grid.
#include <cmath>
#include <numbers>

#include "core/source/memory/allocation.h"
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

double SignalThreshold(const double* x, std::int64_t values, std::int32_t len) {
  double energy = 0.0;
  for (std::int64_t j = 0; j < values; ++j) energy += x[j] * x[j];
  return 1e-6 * energy / len;
}

// Adds one cell's energy at its reassigned place in S (F rows of cols).
struct Reassigner {
  double* S;
  std::int64_t F;
  std::int32_t N, H, cols;
  bool real;
  double threshold;

  void Add(std::int64_t i, std::int32_t k, double ar, double ai, double br, double bi, double cr,
           double ci) const {
    const double E = ar * ar + ai * ai;
    std::int64_t ti = i, tk = k;
    // A complex cell moves when E reaches the threshold; a silent one (E = 0, only possible
    // when the whole signal is zero) has nowhere to go and would give 0/0.
    const bool moves = real ? E > threshold : E >= threshold && E > 0;
    if (moves) {
      const double dt = std::floor((br * ar + bi * ai) / E / H + 0.5);
      const double dk =
          real && k == 0 ? 0.0
                         : std::floor((ci * ar - cr * ai) / E * N / (2 * std::numbers::pi) + 0.5);
      if (std::isfinite(dt) && std::isfinite(dk)) {
        const double target = static_cast<double>(i) + dt;
        if (target < 0 || target >= static_cast<double>(F)) return;
        ti = static_cast<std::int64_t>(target);
        double bin = std::fmod(k - dk, static_cast<double>(N));
        if (bin < 0) bin += N;
        tk = static_cast<std::int64_t>(bin);
        if (real && tk > N / 2) tk = N - tk;
      }
    }
    if (real && tk >= N / 2) return;
    S[ti * cols + tk] += E;
  }
};

Status CheckReassigned(std::int32_t len, const AnalysisFrame& frame) {
  if (frame.L > 0 && len < frame.L) return kSignalTooShort;
  return CheckFrame(frame);
}

}  // namespace

Status RealReassignedSpectrogram(const double* x, std::int32_t len, const AnalysisFrame& frame,
                                 double* S) {
  if (const Status s = CheckReassigned(len, frame); s != kOk) return s;
  const std::int32_t L = frame.L, N = frame.N, cols = N / 2;
  const std::int64_t F = FrameCount(len, L, frame.H);
  if (cols == 0) return kOk;  // N = 1: no columns, nothing to write
  auto windows = Buffer<double>::Allocate(3 * static_cast<std::size_t>(L));
  auto work = Buffer<double>::Allocate(4 * static_cast<std::size_t>(N));
  if (!windows || !work) return kNoMemory;
  double *h = windows.data(), *t = h + L, *d = t + L;
  double *fold = work.data(), *A = fold + N, *B = A + N, *C = B + N;
  ReassignmentWindows(frame.window, L, N, h, t, d);
  for (std::int64_t j = 0; j < F * cols; ++j) S[j] = 0.0;
  ScopedPlan plan(N);
  if (!plan) return kNoMemory;
  const Reassigner reassign{S, F, N, frame.H, cols, true, SignalThreshold(x, len, len)};
  for (std::int64_t i = 0; i < F; ++i) {
    const double* samples = x + i * frame.H;
    const double* windowsOf[3] = {h, t, d};
    double* spectra[3] = {A, B, C};
    for (int w = 0; w < 3; ++w) {
      FoldFrame(samples, 1, windowsOf[w], L, fold, N, 0, nullptr);
      if (const Status s = fft::RealFFT(plan.get(), fold, spectra[w], 1, 1, N); s != kOk) return s;
    }
    reassign.Add(i, 0, A[0], 0, B[0], 0, C[0], 0);
    for (std::int32_t k = 1; k < cols; ++k) {
      reassign.Add(i, k, A[k], A[N - k], B[k], B[N - k], C[k], C[N - k]);
    }
  }
  return kOk;
}

Status ComplexReassignedSpectrogram(const double* x, std::int32_t len, const AnalysisFrame& frame,
                                    double* S) {
  if (const Status s = CheckReassigned(len, frame); s != kOk) return s;
  const std::int32_t L = frame.L, N = frame.N;
  const std::int64_t F = FrameCount(len, L, frame.H);
  auto windows = Buffer<double>::Allocate(3 * static_cast<std::size_t>(L));
  auto work = Buffer<double>::Allocate(8 * static_cast<std::size_t>(N));
  if (!windows || !work) return kNoMemory;
  double *h = windows.data(), *t = h + L, *d = t + L;
  double* foldRe = work.data();
  double* foldIm = foldRe + N;
  double* re[3] = {foldIm + N, foldIm + 2 * N, foldIm + 3 * N};  // A, B, C real parts
  double* im[3] = {foldIm + 4 * N, foldIm + 5 * N, foldIm + 6 * N};
  ReassignmentWindows(frame.window, L, N, h, t, d);
  for (std::int64_t j = 0; j < F * N; ++j) S[j] = 0.0;
  ScopedPlan plan(N);
  if (!plan) return kNoMemory;
  const Reassigner reassign{
      S, F, N, frame.H, N, false, SignalThreshold(x, 2 * std::int64_t{len}, len)};
  for (std::int64_t i = 0; i < F; ++i) {
    const double* samples = x + 2 * i * frame.H;
    const double* windowsOf[3] = {h, t, d};
    for (int w = 0; w < 3; ++w) {
      FoldFrame(samples, 2, windowsOf[w], L, foldRe, N, 0, nullptr);
      FoldFrame(samples + 1, 2, windowsOf[w], L, foldIm, N, 0, nullptr);
      if (const Status s = fft::ComplexFFT(plan.get(), foldRe, foldIm, re[w], im[w], 1, 1, N);
          s != kOk) {
        return s;
      }
    }
    for (std::int32_t k = 0; k < N; ++k) {
      reassign.Add(i, k, re[0][k], im[0][k], re[1][k], im[1][k], re[2][k], im[2][k]);
    }
  }
  return kOk;
}

}  // namespace zel::tf
