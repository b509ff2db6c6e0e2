// The filter bank kernels, which compute two outputs at a time, give bit for bit the sums that
// their definitions give one output at a time, in the same order: for every tap count of the
// fixed-length loops and a few beyond, both phases, both branches or one, and counts that leave
// an odd output at the end.
#include "wavelet/bank_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zel::wav {
namespace {

using Values = std::vector<double>;

Values Random(std::size_t n, std::mt19937_64& rng) {
  std::normal_distribution<double> gauss;
  std::uniform_int_distribution<int> octave(-30, 30);
  Values v(n);
  for (double& x : v) x = std::ldexp(gauss(rng), octave(rng));  // sums that round
  return v;
}

void ExpectSameBits(const Values& got, const Values& want, const char* what, int taps, int count) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
        << what << " taps " << taps << " count " << count << " output " << i;
  }
}

TEST(BankKernels, AnalysisAsOneOutputAtATime) {
  std::mt19937_64 rng(3);
  for (int taps = 1; taps <= 24; ++taps) {
    for (int count : {0, 1, 2, 3, 8, 33}) {
      const Values window = Random(2 * count + taps, rng);
      const Values lo = Random(taps, rng), hi = Random(taps, rng);
      Values wantLo(count), wantHi(count);
      for (int i = 0; i < count; ++i) {
        double sumLo = 0.0, sumHi = 0.0;
        for (int j = 0; j < taps; ++j) {
          sumLo += lo[j] * window[2 * i + j];
          sumHi += hi[j] * window[2 * i + j];
        }
        wantLo[i] = sumLo;
        wantHi[i] = sumHi;
      }
      Values outLo(count, -1.0), outHi(count, -1.0);
      AnalysisKernel(window.data(), lo.data(), hi.data(), taps, count, outLo.data(), outHi.data());
      ExpectSameBits(outLo, wantLo, "both branches, lowpass", taps, count);
      ExpectSameBits(outHi, wantHi, "both branches, highpass", taps, count);
      Values alone(count, -1.0);
      AnalysisKernel(window.data(), hi.data(), nullptr, taps, count, alone.data(), nullptr);
      ExpectSameBits(alone, wantHi, "one branch", taps, count);
    }
  }
}

TEST(BankKernels, SynthesisAsOneOutputAtATime) {
  std::mt19937_64 rng(4);
  const int n = 40;  // coefficients per branch
  for (int taps = 1; taps <= 24; ++taps) {
    const int L = taps - 1;
    for (int p = 0; p < 2; ++p) {
      const int most = 2 * n + p - L;
      for (int count : {1, 2, 3, 4, 5, most - 1, most}) {
        const Values a = Random(n, rng), d = Random(n, rng);
        const Values lo = Random(taps, rng), hi = Random(taps, rng);
        Values want(count);
        for (int i = 0; i < count; ++i) {
          // t = i + L - p = 2q + r; the phase-r taps lo[r + 2m] against a[q - m], m <= q.
          const int t = i + L - p;
          const int r = ((t % 2) + 2) % 2;
          const int q = (t - r) / 2;
          const int phaseTaps = (taps - r + 1) / 2;
          double sumA = 0.0, sumD = 0.0;
          for (int m = std::min(phaseTaps - 1, q); m >= 0; --m) {
            sumA += lo[r + 2 * m] * a[q - m];
            sumD += hi[r + 2 * m] * d[q - m];
          }
          want[i] = sumA + sumD;
        }
        Values out(count, -1.0), work(2 * taps);
        SynthesisKernel(a.data(), d.data(), lo.data(), hi.data(), taps, p, out.data(), count,
                        work.data());
        SCOPED_TRACE(::testing::Message() << "phase " << p);
        ExpectSameBits(out, want, "synthesis", taps, count);
      }
    }
  }
}

}  // namespace
}  // namespace zel::wav
