// Eight threads at once over both libraries, as a host's dataflow graph drives them:
//   - three work on analysis objects: private ones created, filled, copied, read, rendered and
//     disposed, and two shared ones that all three rewrite, read and render at once;
//   - three run transforms whose FFT plans overlap in length (plain and reassigned
//     spectrograms, Wigner-Ville, Choi-Williams and cone-shaped, Gabor duals whose Zak
//     transform has the prime length 1009 and the composite 1081, instantaneous frequency);
//   - two run the wavelet core (DWT round trip, CWT, denoising).
// Every result is compared, bit for bit, with the same call made on one thread before the
// threads start; a shared object must read back, whole, as one of the matrices written to it.
// ThreadSanitizer watches for races, AddressSanitizer for leaks. By default each thread runs a
// fixed number of rounds; ZEL_STRESS_SECONDS=600 runs each for that long instead and prints the
// operations done.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"
#include "wavelet/wavra.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;
using Result = std::vector<double>;
using Task = std::function<Result()>;

constexpr int32_t kDouble = 10, kComplexType = 13, kUInt8 = 5;
constexpr int kRoundsPerThread = 12;

// A task that fails returns its code alone, so a failure shows up as a mismatch with the
// single-threaded result.
Result Failed(int32_t code) {
  return {static_cast<double>(code), std::nan("")};
}

HostArray Doubles(const std::vector<double>& values) {
  HostArray a(kDouble, {static_cast<int32_t>(values.size())});
  std::copy(values.begin(), values.end(), a.data<double>());
  return a;
}

std::vector<double> Signal(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.2);
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) {
    x[i] = std::sin(0.002 * i * i / 8.0) + std::cos(0.7 * i) + noise(rng);
  }
  return x;
}

std::vector<double> Hann(int length) {
  std::vector<double> w(length);
  for (int i = 0; i < length; ++i) w[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (length - 1));
  return w;
}

// An analysis object that the scope owns.
struct Object {
  uintptr_t ref = 0;
  int32_t code;
  Object() : code(ZelCreateRefH(&ref)) {}
  ~Object() { ZelDisposeRefH(ref); }
};

// The object's data, real and complex parts one after the other, with its shape in front.
Result ReadObject(uintptr_t ref) {
  HostArray realOut(kDouble, {0, 0}), complexOut(kComplexType, {0, 0});
  if (const int32_t code = ZelGetDataH(ref, 0, realOut.handle(), complexOut.handle())) {
    return Failed(code);
  }
  Result r = {double(realOut.dim(0)), double(realOut.dim(1)), double(complexOut.dim(0)),
              double(complexOut.dim(1))};
  for (double v : realOut.values<double>()) r.push_back(v);
  for (Complex v : complexOut.values<Complex>()) r.insert(r.end(), {v.real(), v.imag()});
  return r;
}

// The grey image and its three axes, as doubles.
Result Render(uintptr_t ref) {
  HostArray power(kDouble, {0, 0}), image(kUInt8, {0, 0});
  const uint8_t noImage = 0, dB = 1;
  double time[2], frequency[2], value[2];
  if (const int32_t code = ZelGetGraphH(ref, 0, &noImage, &dB, 0.01, 0.01, power.handle(),
                                        image.handle(), time, frequency, value)) {
    return Failed(code);
  }
  Result r = {double(image.dim(0)), double(image.dim(1)), time[0],  time[1],
              frequency[0],         frequency[1],         value[0], value[1]};
  for (uint8_t v : image.values<uint8_t>()) r.push_back(v);
  return r;
}

// A transform into a fresh object, then its data, its rendering and (for real matrices) its
// instantaneous frequency.
Result IntoObject(const std::function<int32_t(uintptr_t)>& transform, bool instantFrequency) {
  Object object;
  if (object.code != 0) return Failed(object.code);
  if (const int32_t code = transform(object.ref)) return Failed(code);
  Result r = ReadObject(object.ref);
  const Result picture = Render(object.ref);
  r.insert(r.end(), picture.begin(), picture.end());
  if (instantFrequency) {
    HostArray curve(kDouble, {0});
    int32_t step = 0;
    if (const int32_t code = ZelInstantFreqH(object.ref, 0.0, curve.handle(), &step)) {
      return Failed(code);
    }
    for (double v : curve.values<double>()) r.push_back(v);
  }
  return r;
}

std::vector<Task> TimeFrequencyTasks() {
  std::vector<Task> tasks;
  for (const uint8_t reassign : {0, 1}) {
    tasks.push_back([reassign] {
      const HostArray x = Doubles(Signal(3001, 1)), window = Doubles(Hann(250));
      const STFTSettings settings{window.handle(), 32, reassign ? 256 : 512};
      return IntoObject(
          [&](uintptr_t ref) { return ZelReSTFTSpH(ref, x.handle(), &settings, &reassign); }, true);
    });
  }
  for (const uint8_t analytic : {0, 1}) {
    tasks.push_back([analytic] {
      const HostArray x = Doubles(Signal(1500, 2));
      return IntoObject(
          [&](uintptr_t ref) { return ZelReWVDH(ref, x.handle(), 256, 16, &analytic); }, true);
    });
  }
  for (const uint8_t cone : {0, 1}) {
    tasks.push_back([cone] {
      const HostArray x = Doubles(Signal(1000, 3));
      const uint8_t analytic = 1;
      return IntoObject(
          [&](uintptr_t ref) {
            return ZelReConeAndCWDH(ref, x.handle(), 0.001, 128, 16, &analytic, &cone);
          },
          false);
    });
  }
  // Duals of 8 bins and step 4 over L = 8 d: the Zak transform has length d.
  for (const int d : {1009, 1081, 1024}) {
    tasks.push_back([d] {
      const HostArray window = Doubles(Hann(8 * d));
      const GaborSettings settings{window.handle(), 4, 8};
      const int32_t mode = 0;
      HostArray dual(kDouble, {0});
      if (const int32_t code = ZelFastDualH(&settings, &mode, dual.handle())) return Failed(code);
      return dual.values<double>();
    });
  }
  return tasks;
}

// Daubechies lowpass with two vanishing moments and its alternating-sign mirror.
struct Daubechies2 {
  double lo[4] = {0.48296291314453414, 0.8365163037378079, 0.22414386804201339,
                  -0.12940952255126037};
  double hi[4], synLo[4], synHi[4];
  CoeffMox analysis{lo, 4, hi, 4}, synthesis{synLo, 4, synHi, 4};
  Daubechies2() {
    for (int k = 0; k < 4; ++k) hi[k] = (k % 2 ? -1.0 : 1.0) * lo[3 - k];
    for (int k = 0; k < 4; ++k) synLo[k] = lo[3 - k], synHi[k] = hi[3 - k];
  }
};

std::vector<Task> WaveletTasks() {
  std::vector<Task> tasks;
  tasks.push_back([] {
    const Daubechies2 pair;
    const std::vector<double> x = Signal(4099, 4);
    constexpr int32_t kLevels = 4;
    std::vector<double> coefficients(8192), back(x.size());
    std::vector<int32_t> lengths(kLevels + 2);
    if (const int32_t code = DWT(x.data(), int32_t(x.size()), pair.lo, 4, pair.hi, 4, nullptr,
                                 nullptr, kLevels, 1, 0, coefficients.data(),
                                 int32_t(coefficients.size()), lengths.data(), kLevels + 2)) {
      return Failed(code);
    }
    if (const int32_t code =
            invDWT(coefficients.data(), int32_t(coefficients.size()), lengths.data(), kLevels + 2,
                   pair.synLo, 4, pair.synHi, 4, 0, back.data(), int32_t(back.size()))) {
      return Failed(code);
    }
    coefficients.insert(coefficients.end(), back.begin(), back.end());
    return coefficients;
  });
  tasks.push_back([] {
    const std::vector<double> x = Signal(2000, 5);
    std::vector<double> scales(16), out(500 * 16), grid(1024), table(1024);
    for (int j = 0; j < 16; ++j) scales[j] = 1.0 + 1.5 * j;
    CoeffMox wavelet{grid.data(), 1024, table.data(), 1024};
    if (const int32_t code =
            CWT(x.data(), 2000, 2, nullptr, 0, 0.0, scales.data(), 16, 4, out.data(), &wavelet)) {
      return Failed(code);
    }
    return out;
  });
  tasks.push_back([] {
    const Daubechies2 pair;
    const std::vector<double> x = Signal(5000, 6);
    std::vector<double> out(x.size());
    if (const int32_t code = DeNoise1D(x.data(), int32_t(x.size()), 5, 2, 1, 2, 1, &pair.analysis,
                                       &pair.synthesis, 0, 0, out.data())) {
      return Failed(code);
    }
    return out;
  });
  return tasks;
}

// Matrices for the object workers: shape, kind (1 real, 2 complex) and a value pattern.
struct Matrix {
  int32_t rows, cols, kind;
  double seed;
};

const Matrix kMatrices[] = {{3, 64, 1, 1.0}, {17, 32, 2, 2.0}, {40, 128, 1, 3.0},
                            {1, 8, 2, 4.0},  {25, 16, 1, 5.0}, {9, 256, 2, 6.0}};
constexpr int kMatrixCount = sizeof(kMatrices) / sizeof(kMatrices[0]);

int32_t Store(uintptr_t ref, const Matrix& m) {
  HostArray realIn(kDouble, {m.rows, m.cols}), complexIn(kComplexType, {m.rows, m.cols});
  for (int i = 0; i < m.rows * m.cols; ++i) {
    const double v = std::sin(m.seed * (i + 1)) * std::exp(0.01 * (i % 50));
    realIn.data<double>()[i] = v;
    complexIn.data<Complex>()[i] = Complex(v, m.seed - v);
  }
  const int32_t info[7] = {0, 2048, m.kind, 8, m.cols, 0, -1};
  return ZelSetDataH(ref, 0, realIn.handle(), complexIn.handle(), info);
}

// What a matrix reads and renders as, through a copy of the object it was stored in.
Result StoredAndCopied(const Matrix& m) {
  Object original;
  if (original.code != 0) return Failed(original.code);
  if (const int32_t code = Store(original.ref, m)) return Failed(code);
  uintptr_t copy = 0;
  if (const int32_t code = ZelCopyRefH(original.ref, &copy)) return Failed(code);
  Result r = ReadObject(copy);
  const Result picture = Render(copy);
  r.insert(r.end(), picture.begin(), picture.end());
  ZelDisposeRefH(copy);
  return r;
}

struct SharedObjectReads {
  std::vector<Result> reads, renders;  // per matrix, from one thread
};

double StressSeconds() {
  const char* text = std::getenv("ZEL_STRESS_SECONDS");
  return text != nullptr ? std::atof(text) : 0.0;
}

TEST(Stress, EightThreadsOverBothLibrariesMatchOneThread) {
  std::vector<Task> transforms = TimeFrequencyTasks(), wavelets = WaveletTasks();
  std::vector<Result> transformResults, waveletResults, matrixResults;
  for (const Task& task : transforms) transformResults.push_back(task());
  for (const Task& task : wavelets) waveletResults.push_back(task());
  SharedObjectReads shared;
  for (const Matrix& m : kMatrices) {
    matrixResults.push_back(StoredAndCopied(m));
    Object object;
    ASSERT_EQ(Store(object.ref, m), 0);
    shared.reads.push_back(ReadObject(object.ref));
    shared.renders.push_back(Render(object.ref));
  }
  for (const std::vector<Result>* results : {&transformResults, &waveletResults, &matrixResults}) {
    for (const Result& r : *results) ASSERT_FALSE(r.size() == 2 && std::isnan(r[1])) << r[0];
  }

  Object sharedObjects[2];
  for (int s = 0; s < 2; ++s) ASSERT_EQ(Store(sharedObjects[s].ref, kMatrices[s]), 0);

  const double seconds = StressSeconds();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto keepGoing = [&](int round) {
    return seconds > 0 ? std::chrono::steady_clock::now() < deadline : round < kRoundsPerThread;
  };
  std::atomic<long> mismatches{0}, operations[8] = {};

  auto runTasks = [&](int thread, const std::vector<Task>& tasks,
                      const std::vector<Result>& expected) {
    for (int round = 0; keepGoing(round); ++round) {
      const size_t t = (thread + round) % tasks.size();
      if (tasks[t]() != expected[t]) ++mismatches;
      ++operations[thread];
    }
  };
  auto runObjects = [&](int thread) {
    std::mt19937 rng(thread);
    for (int round = 0; keepGoing(round); ++round) {
      for (int step = 0; step < 8; ++step) {
        const int m = static_cast<int>(rng() % kMatrixCount);
        if (StoredAndCopied(kMatrices[m]) != matrixResults[m]) ++mismatches;
        // A shared object: rewrite it, or read or render it; whatever is read must be one
        // whole matrix that some thread wrote.
        const uintptr_t ref = sharedObjects[rng() % 2].ref;
        switch (rng() % 3) {
          case 0:
            if (Store(ref, kMatrices[m]) != 0) ++mismatches;
            break;
          case 1: {
            const Result r = ReadObject(ref);
            if (std::find(shared.reads.begin(), shared.reads.end(), r) == shared.reads.end()) {
              ++mismatches;
            }
            break;
          }
          default: {
            const Result r = Render(ref);
            if (std::find(shared.renders.begin(), shared.renders.end(), r) ==
                shared.renders.end()) {
              ++mismatches;
            }
          }
        }
        operations[thread] += 2;
      }
    }
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(runObjects, t);
  for (int t = 3; t < 6; ++t) {
    threads.emplace_back(runTasks, t, std::cref(transforms), std::cref(transformResults));
  }
  for (int t = 6; t < 8; ++t) {
    threads.emplace_back(runTasks, t, std::cref(wavelets), std::cref(waveletResults));
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(mismatches.load(), 0);
  std::string counts;
  for (int t = 0; t < 8; ++t) {
    EXPECT_GT(operations[t].load(), 0) << t;
    counts += ' ';
    counts += std::to_string(operations[t].load());
  }
  std::printf("operations per thread (objects x3, transforms x3, wavelets x2):%s\n",
              counts.c_str());
}

}  // namespace
