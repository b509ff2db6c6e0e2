// The adaptive family from several threads at once: the pursuits share only the FFT plan cache,
// so every thread's decomposition, expansion and spectrogram equal a single-threaded run's to the
// bit. A fixed number of calls per thread, not a time limit.
#include <gtest/gtest.h>

#include <complex>
#include <thread>
#include <vector>

#include "tests/support/analysis_fixtures.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using zel::test::HostArray;

// Gathers everything one run produces. The defaulted == compares every element of every vector and
// the energy exactly, which gives the bit-for-bit check.
struct Outcome {
  std::vector<double> coefficients, parameters, residual, expansion, image;
  double energy = 0;
  bool operator==(const Outcome&) const = default;
};

// Copies perElement doubles for each of the dim(0) elements. For example, 2 per coefficient, 4 per
// parameter, and 1 or 2 per residual sample for real or complex.
std::vector<double> Doubles(const HostArray& a, size_t perElement) {
  const auto* v = a.data<double>();
  return std::vector<double>(v, v + perElement * a.dim(0));
}

// Chains the three calls: the parameters and coefficients from the transform feed both the
// expansion and the spectrogram. Output arrays start empty ({0}) and are filled by the calls.
Outcome Decompose(const std::vector<double>& x, bool complex) {
  Outcome o;
  HostArray signal = zel::test::SignalArray(x, complex);
  HostArray coefficients(13, {0}), parameters(10, {0}), residual(complex ? 13 : 10, {0});
  // Both variants share one signature, so a single call site serves the real and the complex case.
  const auto transform = complex ? ZelCxAdaptTransH : ZelReAdaptTransH;
  EXPECT_EQ(transform(signal.handle(), 0, 1, 0, 0, -1, 6, &o.energy, coefficients.handle(),
                      parameters.handle(), residual.handle()),
            0);
  o.coefficients = Doubles(coefficients, 2);
  o.parameters = Doubles(parameters, 4);
  o.residual = Doubles(residual, complex ? 2 : 1);
  HostArray out(complex ? 13 : 10, {0});
  const auto expand = complex ? ZelCxAdaptExpanH : ZelReAdaptExpanH;
  EXPECT_EQ(expand(parameters.handle(), coefficients.handle(), signal.dim(0), out.handle()), 0);
  o.expansion = Doubles(out, complex ? 2 : 1);
  HostArray image(10, {0, 0});
  FrequencyZoom zoom{2, 0, 0};
  const uint8_t real = complex ? 0 : 1;
  EXPECT_EQ(ZelAdaptSpExH(parameters.handle(), coefficients.handle(), signal.dim(0), 4, 64, &zoom,
                          &real, image.handle(), 0),
            0);
  o.image = image.values<double>();
  return o;
}

TEST(AdaptiveConcurrency, ThreadsGiveTheSingleThreadedResults) {
  constexpr int kThreads = 4, kRunsPerThread = 3;
  std::vector<std::vector<double>> signals;
  for (int s = 0; s < kThreads; ++s) signals.push_back(zel::test::RandomNormal(2 * 300, 40 + s));
  std::vector<Outcome> expected;
  // The reference results are computed on this thread before any worker starts.
  for (int s = 0; s < kThreads; ++s) expected.push_back(Decompose(signals[s], s % 2 == 1));
  // Each thread counts into its own slot, so no counter is written by two threads. The counts are
  // read only after join.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRunsPerThread; ++r) {
        // Thread t works through signals t, t+1 and t+2 (mod 4), so real and complex signals run
        // side by side. The same signal is also decomposed by more than one thread.
        const int s = (t + r) % kThreads;
        if (!(Decompose(signals[s], s % 2 == 1) == expected[s])) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
