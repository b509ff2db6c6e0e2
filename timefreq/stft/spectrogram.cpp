// The plain power spectrograms: one frame loop, each spectrum turned into powers as soon as it
// is transformed.
#include "timefreq/stft/spectrogram.h"

#include "core/source/memory/allocation.h"
#include "timefreq/stft/frame_kernels.h"

namespace zel::tf {
namespace {

// Halfcomplex row r of N values into N/2 powers.
struct RealPowers {
  static constexpr bool kPhaseFree = true;
  double* S;
  double* row;
  std::int32_t N;
  double* Row(std::int64_t) { return row; }
  const FrameKernels* kernels = &FrameKernelsFor(ActiveVectorLevel());
  void Done(std::int64_t i, const double* r) {
    kernels->halfcomplexPowers(r, N, 1.0 / N, S + i * (N / 2));
  }
};

// Interleaved complex row into N powers.
struct ComplexPowers {
  static constexpr bool kPhaseFree = true;
  double* S;
  double* row;
  std::int32_t N;
  ComplexRowSpan Row(std::int64_t) { return {row, row + 1, 2}; }
  void Done(std::int64_t i, const double* re, const double* im, std::ptrdiff_t stride) {
    double* out = S + i * N;
    const double scale = 1.0 / N;
    for (std::int32_t k = 0; k < N; ++k) {
      out[k] = (re[k * stride] * re[k * stride] + im[k * stride] * im[k * stride]) * scale;
    }
  }
};

}  // namespace

Status RealPowerSpectrogram(const double* x, std::int32_t len, const AnalysisFrame& frame,
                            double* S) {
  if (const Status s = CheckFrames(len, frame); s != kOk) return s;
  if (frame.N / 2 == 0) return kOk;  // N = 1: no columns, nothing to write
  auto row = Buffer<double>::Allocate(static_cast<std::size_t>(frame.N));
  if (!row) return kNoMemory;
  RealPowers sink{S, row.data(), frame.N};
  std::int32_t offset = 0;
  return RunRealFrames(x, len, frame, &offset, sink);
}

Status ComplexPowerSpectrogram(const double* x, std::int32_t len, const AnalysisFrame& frame,
                               double* S) {
  if (const Status s = CheckFrames(len, frame); s != kOk) return s;
  auto row = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(frame.N));
  if (!row) return kNoMemory;
  ComplexPowers sink{S, row.data(), frame.N};
  std::int32_t offset = 0;
  return RunComplexFrames(x, x + 1, 2, len, frame, &offset, sink);
}

}  // namespace zel::tf
