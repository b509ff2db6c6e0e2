// Region clicks on a 1024 x 4096 rendered spectrogram (8192-bin STFT of a chirp, a tone and
// noise, 1024 frames, drawn in dB with 1% clipped at the bottom): a click on the chirp's ridge
// creates a region, a second click grows it by half its threshold; another grows the created
// region by three quarters, far into the noise floor. Time per click, and per visited pixel:
// the pixels a breadth-first fill would take off its queue (see Visited), counted once
// beforehand. Every click also costs a pass or two over the whole mask (checking its labels,
// finding the region's runs; copying it when maskOut is not maskIn, as in Create and Grow),
// which a click that visits few pixels does not amortise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/mask_regions.h"

namespace {

constexpr int32_t kFrames = 1024, kBins = 8192, kWindow = 2048, kStep = 256;
constexpr int32_t kCols = kBins / 2;
constexpr int32_t kLength = kWindow + (kFrames - 1) * kStep;
constexpr double kSpill = 0.75;  // a grow down to a quarter of the ridge's level: into the noise
constexpr int32_t kTypeInt8 = 1, kTypeInt16 = 2, kTypeUInt8 = 5, kTypeDouble = 10;

struct Image {
  HostArrayHandle levels = nullptr, empty = nullptr, none = nullptr;
  HostArrayHandle created = nullptr, createdThresholds = nullptr;
  int32_t row = kFrames / 2, col = 0;
  int64_t createVisited = 0, growVisited = 0, spillVisited = 0;

  Image() {
    // The spectrogram, rendered as the host would show it.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.3);
    const int32_t len = kLength, wlen = kWindow;
    HostArrayHandle signal = QrtNewArray(kTypeDouble, 1, &len);
    HostArrayHandle window = QrtNewArray(kTypeDouble, 1, &wlen);
    auto* x = static_cast<double*>(QrtElements(signal, kTypeDouble, 1));
    for (int32_t n = 0; n < kLength; ++n) {
      const double t = static_cast<double>(n) / kLength;
      const double phase = 2 * std::numbers::pi * kLength * (0.05 * t + 0.15 * t * t);
      x[n] = std::cos(phase) + 0.5 * std::cos(2 * std::numbers::pi * 0.3 * n) + noise(rng);
    }
    auto* w = static_cast<double*>(QrtElements(window, kTypeDouble, 1));
    for (int32_t m = 0; m < kWindow; ++m) {
      w[m] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * m / kWindow);
    }
    uintptr_t ref = 0;
    ZelCreateRefH(&ref);
    const STFTSettings settings{window, kStep, kBins};
    const uint8_t no = 0, yes = 1;
    ZelReSTFTSpH(ref, signal, &settings, &no);
    const int32_t zero2[2] = {0, 0};
    HostArrayHandle power = QrtNewArray(kTypeDouble, 2, zero2);
    HostArrayHandle image = QrtNewArray(kTypeUInt8, 2, zero2);
    double axes[6];
    ZelGetGraphH(ref, 0, &no, &yes, 0.0, 0.01, power, image, axes, axes + 2, axes + 4);
    const int32_t dims[2] = {kFrames, kCols};
    levels = QrtNewArray(kTypeInt16, 2, dims);
    empty = QrtNewArray(kTypeInt8, 2, dims);
    const int32_t zero1 = 0;
    none = QrtNewArray(kTypeDouble, 1, &zero1);
    created = QrtNewArray(kTypeInt8, 2, zero2);
    createdThresholds = QrtNewArray(kTypeDouble, 1, &zero1);
    const auto* grey = static_cast<const uint8_t*>(QrtElements(image, kTypeUInt8, 2));
    auto* level = static_cast<int16_t*>(QrtElements(levels, kTypeInt16, 2));
    for (int64_t p = 0; p < int64_t{kFrames} * kCols; ++p) level[p] = grey[p];
    // The click: on the chirp's ridge in the middle row, the first pixel right of the peak that
    // is 40 levels below it (clicking the peak itself selects a pixel or two).
    const int16_t* middle = level + int64_t{row} * kCols;
    for (int32_t j = 0; j < kCols; ++j) {
      if (middle[j] > middle[col]) col = j;
    }
    const int16_t peak = middle[col];
    while (col + 1 < kCols && middle[col] > peak - 40) ++col;
    QrtFreeArray(signal);
    QrtFreeArray(window);
    QrtFreeArray(power);
    QrtFreeArray(image);
    ZelDisposeRefH(ref);
    Click(empty, none, 0.0, created, createdThresholds);
    createVisited = Visited(empty, none, 0.0);
    growVisited = Visited(created, createdThresholds, 0.5);
    spillVisited = Visited(created, createdThresholds, kSpill);
  }
  ~Image() {
    for (HostArrayHandle h : {levels, empty, none, created, createdThresholds}) QrtFreeArray(h);
  }

  int32_t Click(HostArrayHandle mask, HostArrayHandle thresholds, double grow,
                HostArrayHandle maskOut, HostArrayHandle thresholdsOut) const {
    const double shrink = 0;
    return ZelGetMaskH(levels, mask, thresholds, &row, &col, &grow, &shrink, 0, maskOut,
                       thresholdsOut);
  }

  // Pixels that a breadth-first fill, one queue entry per pixel, takes off its queue for the
  // click: its seeds (the clicked pixel of a created region, the boundary pixels of a grown one)
  // and every pixel it takes in, which here (no region merges) are the pixels whose label
  // changes. The count does not depend on how the fill walks: it is the work the click asks for.
  int64_t Visited(HostArrayHandle mask, HostArrayHandle thresholds, double grow) const {
    const int32_t zero2[2] = {0, 0}, zero1 = 0;
    HostArrayHandle after = QrtNewArray(kTypeInt8, 2, zero2);
    HostArrayHandle afterThresholds = QrtNewArray(kTypeDouble, 1, &zero1);
    int64_t visited = -1;
    if (Click(mask, thresholds, grow, after, afterThresholds) == 0) {
      const auto* before = static_cast<const uint8_t*>(QrtElements(mask, kTypeInt8, 2));
      const auto* now = static_cast<const uint8_t*>(QrtElements(after, kTypeInt8, 2));
      const uint8_t L = before[int64_t{row} * kCols + col];
      visited = L == 0 ? 0 : zel::tf::RegionBoundary(before, kFrames, kCols, L, [](zel::tf::Span) {
                             }).boundary;
      for (int64_t p = 0; p < int64_t{kFrames} * kCols; ++p) visited += before[p] != now[p];
    }
    QrtFreeArray(after);
    QrtFreeArray(afterThresholds);
    return visited;
  }
};

const Image& TheImage() {
  static const Image image;
  return image;
}

void Report(benchmark::State& state, double clicks, double visited) {
  // Inverted rates give seconds per unit; units of 1e-9 make them nanoseconds.
  state.counters["ns_per_click"] = benchmark::Counter(
      clicks * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ns_per_visited_pixel"] = benchmark::Counter(
      visited * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["visited_pixels"] = visited;
}

void CreateAndGrow(benchmark::State& state) {
  const Image& image = TheImage();
  const int32_t zero2[2] = {0, 0}, zero1 = 0;
  HostArrayHandle mask = QrtNewArray(kTypeInt8, 2, zero2);
  HostArrayHandle thresholds = QrtNewArray(kTypeDouble, 1, &zero1);
  for (auto _ : state) {
    // Create on the empty mask, then grow the new region in place.
    if (image.Click(image.empty, image.none, 0.0, mask, thresholds) != 0 ||
        image.Click(mask, thresholds, 0.5, mask, thresholds) != 0) {
      state.SkipWithError("click failed");
    }
  }
  Report(state, 2, static_cast<double>(image.createVisited + image.growVisited));
  QrtFreeArray(mask);
  QrtFreeArray(thresholds);
}

void Create(benchmark::State& state) {
  const Image& image = TheImage();
  const int32_t zero2[2] = {0, 0}, zero1 = 0;
  HostArrayHandle mask = QrtNewArray(kTypeInt8, 2, zero2);
  HostArrayHandle thresholds = QrtNewArray(kTypeDouble, 1, &zero1);
  for (auto _ : state) {
    if (image.Click(image.empty, image.none, 0.0, mask, thresholds) != 0) {
      state.SkipWithError("click failed");
    }
  }
  Report(state, 1, static_cast<double>(image.createVisited));
  QrtFreeArray(mask);
  QrtFreeArray(thresholds);
}

void GrowBy(benchmark::State& state, double fraction, int64_t visited) {
  const Image& image = TheImage();
  const int32_t zero2[2] = {0, 0}, zero1 = 0;
  HostArrayHandle mask = QrtNewArray(kTypeInt8, 2, zero2);
  HostArrayHandle thresholds = QrtNewArray(kTypeDouble, 1, &zero1);
  for (auto _ : state) {
    if (image.Click(image.created, image.createdThresholds, fraction, mask, thresholds) != 0) {
      state.SkipWithError("click failed");
    }
  }
  Report(state, 1, static_cast<double>(visited));
  QrtFreeArray(mask);
  QrtFreeArray(thresholds);
}

void Grow(benchmark::State& state) {
  GrowBy(state, 0.5, TheImage().growVisited);
}
void GrowIntoNoise(benchmark::State& state) {
  GrowBy(state, kSpill, TheImage().spillVisited);
}

BENCHMARK(CreateAndGrow)->Unit(benchmark::kMillisecond);
BENCHMARK(Create)->Unit(benchmark::kMillisecond);
BENCHMARK(Grow)->Unit(benchmark::kMillisecond);
BENCHMARK(GrowIntoNoise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
