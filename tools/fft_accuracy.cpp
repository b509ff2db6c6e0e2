// Accuracy sweep of the FFT engine against an extended-precision reference with exact roots: every
// length 1..2048 (summarised per range) and a list of long and special lengths (one row each),
// for the four transforms and the two round trips, as relative rms errors.
//
//   fft_accuracy              summary table, kernels of the widest level the processor runs
//   fft_accuracy --all        one row per length of the sweep as well
//   fft_accuracy --avx2       (with or without --all) the AVX2 copy of the four-lane kernels, on
//                             processors whose widest is the AVX-512VL copy
//   fft_accuracy --two-lane   (with or without --all) the two-lane kernels of other processors
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/source/cpu_features.h"
#include "fft/fft.h"
#include "tests/fft/fft_reference.h"

namespace {

using zel::fft::reference::LongComplex;
namespace reference = zel::fft::reference;

// Measure fills value[] by index, not in the order the transforms run: the complex round trip
// (index 2) is stored before the complex inverse (index 1).
constexpr int kMeasures = 6;
const char* const kMeasureNames[kMeasures] = {"cx fwd", "cx inv", "cx trip",
                                              "re fwd", "re inv", "re trip"};

struct Errors {
  double value[kMeasures] = {};
  bool ok = true;  // every call returned 0
};

// Measures one length: a repeatable random complex input (seeds 17 + n and 29 + n, so each length
// gets its own signal), every transform on it, and each output compared with an extended-precision
// reference. With no plan it returns ok = false and all errors 0, which the caller counts as
// outside the bound.
Errors Measure(std::int32_t n) {
  Errors e;
  zel::fft::FFTPlan* plan = zel::fft::AcquireFFTPlan(n);
  if (!plan) {
    e.ok = false;
    return e;
  }
  const std::vector<double> re = reference::RandomSignal(n, 17u + n);
  const std::vector<double> im = reference::RandomSignal(n, 29u + n);
  std::vector<LongComplex> x(n);
  for (std::int32_t j = 0; j < n; ++j) x[j] = {re[j], im[j]};
  std::vector<double> outRe(n), outIm(n), backRe(n), backIm(n), work(n);

  // The round trip is compared with x itself, so the test expects the inverse to undo the forward
  // transform including its scaling by n.
  e.ok &= ComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n) == 0;
  e.value[0] =
      reference::RelativeRmsError(outRe.data(), outIm.data(), reference::ComplexDFT(x, -1));
  e.ok &= InverseComplexFFT(plan, outRe.data(), outIm.data(), backRe.data(), backIm.data(), 1, 1,
                            n) == 0;
  e.value[2] = reference::RelativeRmsError(backRe.data(), backIm.data(), x);
  // Measures the inverse alone on the original input, reusing outRe and outIm now that the round
  // trip is done.
  e.ok &= InverseComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n) == 0;
  e.value[1] =
      reference::RelativeRmsError(outRe.data(), outIm.data(), reference::ComplexDFT(x, +1));

  // Real transforms: forward against the reference real DFT, then inverse of that output back to
  // the input as the real round trip.
  e.ok &= RealFFT(plan, re.data(), outRe.data(), 1, 1, n) == 0;
  e.value[3] = reference::RelativeRmsError(outRe.data(), reference::RealDFT(re));
  e.ok &= InverseRealFFT(plan, outRe.data(), backRe.data(), 1, 1, n) == 0;
  e.value[5] = reference::RelativeRmsError(backRe.data(), reference::Extended(re));
  // A spectrum not produced by the forward transform, so the inverse real transform is measured on
  // its own.
  work = im;  // an arbitrary halfcomplex spectrum
  e.ok &= InverseRealFFT(plan, work.data(), backRe.data(), 1, 1, n) == 0;
  e.value[4] = reference::RelativeRmsError(backRe.data(), reference::InverseRealDFT(im));
  zel::fft::ReleaseFFTPlan(plan);
  return e;
}

// Example: n = 4096 must stay within 1e-15, n = 8192 within 3e-15.
double Bound(std::int32_t n) {
  return n <= 4096 ? 1e-15 : 3e-15;
}

void PrintHeader(const char* first) {
  std::printf("%-16s", first);
  for (const char* name : kMeasureNames) std::printf(" %9s", name);
  std::printf("  %s\n", "within bound");
}

void PrintRow(const char* label, const double* values, bool within) {
  std::printf("%-16s", label);
  for (int i = 0; i < kMeasures; ++i) std::printf(" %9.2e", values[i]);
  std::printf("  %s\n", within ? "yes" : "NO");
}

}  // namespace

// Options apply in order, so the last of --avx2 and --two-lane wins; each forces the level before
// any plan is acquired. Any other argument prints the usage and exits with status 2.
int main(int argc, char** argv) {
  bool all = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--all") == 0) {
      all = true;
    } else if (std::strcmp(argv[i], "--avx2") == 0) {
      zel::ForceVectorLevel(zel::VectorLevel::kAvx2Fma);
    } else if (std::strcmp(argv[i], "--two-lane") == 0) {
      zel::ForceVectorLevel(zel::VectorLevel::kScalar);
    } else {
      std::fprintf(stderr, "usage: fft_accuracy [--all] [--avx2 | --two-lane]\n");
      return 2;
    }
  }
  int failures = 0;

  // Reads back the level in effect after any forcing, so the heading names the kernels that
  // actually run.
  const zel::VectorLevel level = zel::ActiveVectorLevel();
  std::printf("Kernels: %s\n\n", level == zel::VectorLevel::kAvx512 ? "four-lane (AVX-512VL copy)"
                                 : level == zel::VectorLevel::kAvx2Fma ? "four-lane (AVX2 and FMA)"
                                                                       : "two-lane");

  std::printf(
      "Relative rms error against the extended-precision reference (bound 1e-15 up to 4096, "
      "3e-15 beyond)\n\n");
  std::printf("Every length 1..2048: worst value per range (length where it occurs below)\n");
  PrintHeader("lengths");
  const std::int32_t ranges[][2] = {{1, 64}, {65, 256}, {257, 512}, {513, 1024}, {1025, 2048}};
  for (const auto& range : ranges) {
    double worst[kMeasures] = {};
    std::int32_t where[kMeasures] = {};
    bool within = true;
    // Each length that fails counts once in failures, however many of its six measures exceed the
    // bound.
    for (std::int32_t n = range[0]; n <= range[1]; ++n) {
      const Errors e = Measure(n);
      bool rowWithin = e.ok;
      for (int i = 0; i < kMeasures; ++i) {
        // The strict > keeps the first length showing the worst value; if every error in a range
        // is exactly 0, worst stays 0 and the "at n =" row prints 0.
        if (e.value[i] > worst[i]) {
          worst[i] = e.value[i];
          where[i] = n;
        }
        rowWithin &= e.value[i] <= Bound(n);
      }
      if (!rowWithin) ++failures;
      within &= rowWithin;
      if (all) {
        char label[32];
        std::snprintf(label, sizeof label, "  %d", n);
        PrintRow(label, e.value, rowWithin);
      }
    }
    char label[32];
    std::snprintf(label, sizeof label, "%d..%d", range[0], range[1]);
    PrintRow(label, worst, within);
    std::printf("%-16s", "  at n =");
    for (int i = 0; i < kMeasures; ++i) std::printf(" %9d", where[i]);
    std::printf("\n");
  }

  std::printf("\nLong and special lengths\n");
  PrintHeader("n");
  // Powers of two from 2^11 to 2^20, then lengths of other forms; 2048 is also the last length of
  // the sweep, so it is measured twice and a failure there counts twice.
  const std::int32_t special[] = {1 << 11, 1 << 12, 1 << 13, 1 << 14, 1 << 15, 1 << 16,
                                  1 << 17, 1 << 18, 1 << 19, 1 << 20, 1081,    4800,
                                  390625,  15015,   106,     1009,    10007};
  for (std::int32_t n : special) {
    const Errors e = Measure(n);
    bool within = e.ok;
    for (double v : e.value) within &= v <= Bound(n);
    if (!within) ++failures;
    char label[32];
    std::snprintf(label, sizeof label, "%d", n);
    PrintRow(label, e.value, within);
  }
  std::printf("\nlengths outside the bound: %d\n", failures);
  // Exit status 1 when any length, from the sweep or the list, failed or lost a call.
  return failures == 0 ? 0 : 1;
}
