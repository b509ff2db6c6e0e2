// Differential target of the FFT engine: a random length up to 5000 and random samples, the
// complex transform against a direct long-double DFT (relative rms bound), the real one against
// the complex one, and every transform followed by its inverse. A mismatch aborts, which the fuzzer
// reports.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "core/source/cpu_features.h"
#include "fft/fft.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace fft = zel::fft;

// Relative rms error allowed. The engine's own bound (1e-15 to 3e-15) is for dense random
// signals; a fuzzed signal may be almost all zeros, where the same absolute rounding is a larger
// share of the signal: 1.1e-13 was seen for a sparse signal at the prime 4919 (kept in the
// corpus), so the bound sits ten times above that.
constexpr double kTolerance = 1e-12;

void Check(bool ok, const char* what, int32_t n, double error) {
  if (ok) return;
  std::fprintf(stderr, "%s: n = %d, relative rms error %g\n", what, n, error);
  std::abort();
}

long double SumOfSquares(const std::vector<double>& a) {
  long double sum = 0;
  for (const double v : a) sum += static_cast<long double>(v) * v;
  return sum;
}

// rms(a - b) over rms(b), or over the rms of another signal whose squares sum to `norm`.
double RelativeRms(const std::vector<double>& a, const std::vector<double>& b, long double norm) {
  long double diff = 0;
  for (size_t j = 0; j < a.size(); ++j) {
    diff += (static_cast<long double>(a[j]) - b[j]) * (static_cast<long double>(a[j]) - b[j]);
  }
  return norm == 0 ? static_cast<double>(std::sqrt(diff))
                   : static_cast<double>(std::sqrt(diff / norm));
}

double RelativeRms(const std::vector<double>& a, const std::vector<double>& b) {
  return RelativeRms(a, b, SumOfSquares(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  const int32_t n = in.Int(1, 5000);
  std::vector<double> re(n), im(n);
  for (int32_t j = 0; j < n; ++j) {
    re[j] = static_cast<double>(in.Take<int16_t>()) / 1024.0;
    im[j] = static_cast<double>(in.Take<int16_t>()) / 1024.0;
  }
  fft::FFTPlan* plan = fft::AcquireFFTPlan(n);
  if (plan == nullptr) return 0;
  std::vector<double> outRe(n), outIm(n), backRe(n), backIm(n);
  const bool complexDone =
      fft::ComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n) == 0;
  if (complexDone) {
    // The direct DFT only for lengths where it is cheap enough to run often.
    if (n <= 256) {
      std::vector<double> dftRe(n), dftIm(n);
      for (int32_t k = 0; k < n; ++k) {
        long double sr = 0, si = 0;
        for (int32_t j = 0; j < n; ++j) {
          const long double angle =
              -2 * std::numbers::pi_v<long double> * ((static_cast<int64_t>(j) * k) % n) / n;
          sr += re[j] * std::cos(angle) - im[j] * std::sin(angle);
          si += re[j] * std::sin(angle) + im[j] * std::cos(angle);
        }
        dftRe[k] = static_cast<double>(sr);
        dftIm[k] = static_cast<double>(si);
      }
      std::vector<double> got(outRe), want(dftRe);
      got.insert(got.end(), outIm.begin(), outIm.end());
      want.insert(want.end(), dftIm.begin(), dftIm.end());
      const double error = RelativeRms(got, want);
      Check(error <= kTolerance, "complex transform against the DFT", n, error);
    }
    if (fft::InverseComplexFFT(plan, outRe.data(), outIm.data(), backRe.data(), backIm.data(), 1, 1,
                               n) == 0) {
      std::vector<double> got(backRe), want(re);
      got.insert(got.end(), backIm.begin(), backIm.end());
      want.insert(want.end(), im.begin(), im.end());
      const double error = RelativeRms(got, want);
      Check(error <= kTolerance, "complex round trip", n, error);
    }
  }
  // The real transform at the detected level and on two lanes, whose plans take other paths (the
  // complex transform of half the length among them): its spectrum against the one the complex
  // transform of re + i im gave, X[k] = (Z[k] + conj Z[n-k])/2, when it gave one, and its round
  // trip.
  std::vector<double> fromComplex(n);
  for (int32_t k = 0; 2 * k <= n; ++k) {
    const int32_t mirror = (n - k) % n;
    fromComplex[k] = (outRe[k] + outRe[mirror]) / 2;
    if (k > 0 && 2 * k < n) fromComplex[n - k] = (outIm[k] - outIm[mirror]) / 2;
  }
  for (const zel::VectorLevel level : {zel::DetectedVectorLevel(), zel::VectorLevel::kScalar}) {
    zel::ForceVectorLevel(level);
    fft::FFTPlan* realPlan = fft::AcquireFFTPlan(n);
    zel::ClearForcedVectorLevel();
    if (realPlan == nullptr) continue;
    std::vector<double> half(n), back(n);
    if (fft::RealFFT(realPlan, re.data(), half.data(), 1, 1, n) == 0) {
      if (complexDone) {
        // Relative to the whole complex spectrum: the real samples' part of it may be all but zero
        // while the rounding the imaginary samples brought into it is not.
        const double error =
            RelativeRms(half, fromComplex, (SumOfSquares(outRe) + SumOfSquares(outIm)) / 2);
        Check(error <= kTolerance, "real transform against the complex one", n, error);
      }
      if (fft::InverseRealFFT(realPlan, half.data(), back.data(), 1, 1, n) == 0) {
        const double error = RelativeRms(back, re);
        Check(error <= kTolerance, "real round trip", n, error);
      }
    }
    fft::ReleaseFFTPlan(realPlan);
  }
  fft::ReleaseFFTPlan(plan);
  return 0;
}
