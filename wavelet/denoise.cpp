// DeNoise1D: decompose, shrink each level against its threshold times its noise scale, and
// reconstruct. The coefficients are shrunk in place in the decomposition's own array,
//   [ approx J | detail J | ... | detail 1 ]
// which is safe because a level's threshold reads only that level, and the one scale shared by
// all levels (the finest level's) is taken before anything is shrunk.
#include "wavelet/denoise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/source/extension.h"
#include "core/source/memory/allocation.h"
#include "wavelet/dwt.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/noise_scale.h"
#include "wavelet/thresholds.h"

namespace zel::wav {
namespace {

// A noise scale below sqrt(eps) times the largest coefficient is no noise worth thresholding
// (eps the double precision unit round-off, 2.2204e-16).
const double kNoiseFloor = std::sqrt(2.2204e-16);

struct Level {
  double* d;
  std::int32_t m;
};

// Level k of the array: 1..J the details (finest first), J + 1 the approximation.
Level LevelAt(double* w, std::int64_t total, const std::int32_t* lengths, std::int32_t J,
              std::int32_t k) {
  if (k == J + 1) return {w, lengths[0]};
  std::int64_t end = total;
  for (std::int32_t i = 1; i < k; ++i) end -= lengths[J + 1 - i];
  const std::int32_t m = lengths[J + 1 - k];
  return {w + (end - m), m};
}

// The threshold that level's coefficients are shrunk against: t sigma, t by the rule.
Status LevelThreshold(std::int32_t rule, const Level& level, double sigma, std::int64_t total,
                      double* scratch, double* threshold) {
  switch (rule) {
    case ThresholdUniversal:
      *threshold = UniversalThreshold(total) * sigma;
      return kOk;
    case ThresholdMinimax:
      *threshold = MinimaxThreshold(total) * sigma;
      return kOk;
    case ThresholdSure:
    case ThresholdHeuristicSure: {
      const double largest = *std::max_element(level.d, level.d + level.m);
      // A zero scale would divide by zero; its threshold, t times 0, is 0 whatever t is.
      if (!(sigma > 0.0) || sigma < kNoiseFloor * largest) {
        *threshold = 0.0;
        return kOk;
      }
      for (std::int32_t i = 0; i < level.m; ++i) scratch[i] = std::fabs(level.d[i]);
      *threshold = rule == ThresholdSure ? SureThreshold(scratch, level.m, sigma)
                                         : HeuristicSureThreshold(scratch, level.m, sigma);
      return kOk;
    }
    default:
      return kBadTableChoice;
  }
}

// spare (spareCount doubles) is memory the caller has no use for until the reconstruction: the
// room of the transforms. When the widest level fits there it serves as the scratch space.
Status ShrinkLevels(double* w, std::int64_t total, const std::int32_t* lengths, std::int32_t J,
                    std::int32_t rule, bool soft, std::int32_t rescaling, std::int16_t set,
                    double* spare, std::int64_t spareCount) {
  const std::int32_t processed = set == ShrinkDetailsAndApproximation ? J + 1 : J;
  const bool needsScratch =
      rescaling != RescaleNone || rule == ThresholdSure || rule == ThresholdHeuristicSure;
  Buffer<double> owned;
  double* scratch = spare;
  const std::int32_t widest = *std::max_element(lengths, lengths + J + 1);
  if (needsScratch && widest > spareCount) {
    owned = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
    if (!owned) return kNoMemory;
    scratch = owned.data();
  }
  double sigma = 1.0;
  if (rescaling == RescaleFinestLevel) {
    const Level finest = LevelAt(w, total, lengths, J, 1);
    const Status s = NoiseScale(finest.d, finest.m, scratch, &sigma);
    if (s != kOk) return s;
  }
  for (std::int32_t k = 1; k <= processed; ++k) {
    const Level level = LevelAt(w, total, lengths, J, k);
    if (rescaling == RescaleEachLevel) {
      const Status s = NoiseScale(level.d, level.m, scratch, &sigma);
      if (s != kOk) return s;
    }
    double threshold = 0.0;
    const Status s = LevelThreshold(rule, level, sigma, total, scratch, &threshold);
    if (s != kOk) return s;
    Shrink(level.d, level.m, threshold, soft);
  }
  if (set == ShrinkDetailsZeroApproximation) std::fill(w, w + lengths[0], 0.0);
  return kOk;
}

bool MissingPair(const CoeffMox* pair) {
  return pair == nullptr;
}

}  // namespace

std::int64_t DecompositionTotal(std::int32_t n, std::int32_t extension, std::int32_t p,
                                std::int32_t levels) {
  std::int64_t m = n;
  std::int64_t total = 0;
  for (std::int32_t j = 0; j < levels; ++j) {
    m = AnalysisLength(m, extension, p);
    total += m;
  }
  return total + m;
}

std::int32_t DenoiseDepth(std::int32_t n, std::int32_t levels) {
  std::int32_t halvings = 0;
  for (std::int32_t r = n; r > 1; r /= 2) ++halvings;
  const auto rounded = static_cast<std::int32_t>(std::floor(std::log2(double(n)) + 0.5));
  return std::min(levels <= 0 ? halvings : levels, rounded);
}

std::int32_t TrendDepth(std::int32_t n, double trendFactor) {
  const double f = std::min(trendFactor, 1.0);
  return static_cast<std::int32_t>(std::floor(std::log2(double(n)) * (1.0 - f) + 0.5));
}

std::int32_t SynthesisExtension(const CoeffMox& g) {
  return ValidFilterLengths(g.firstCount, g.secondCount)
             ? ExtensionLength(g.firstCount, g.secondCount)
             : 0;
}

Status DecomposeWhole(const double* x, std::int32_t n, const CoeffMox& a, const double* leftExt,
                      const double* rightExt, std::int32_t J, std::int32_t mode, std::int32_t p,
                      std::int32_t synthesisExtension, Decomposition* d) {
  const std::int32_t extension = ExtensionLength(a.firstCount, a.secondCount);
  const std::int64_t total = DecompositionTotal(n, extension, p, J);
  if (total > INT32_MAX) return kNoMemory;
  d->lengths = Buffer<std::int32_t>::Allocate(static_cast<std::uint64_t>(J) + 2);
  if (!d->lengths) return kNoMemory;
  // The lengths the decomposition will give, for the room of the reconstruction.
  std::int32_t* lengths = d->lengths.data();
  lengths[J + 1] = n;
  for (std::int32_t k = J; k >= 1; --k) {
    lengths[k] = static_cast<std::int32_t>(AnalysisLength(lengths[k + 1], extension, p));
  }
  lengths[0] = lengths[1];
  d->total = total;
  d->workLength = std::max(DecomposeWorkLength(n, extension, p, J),
                           ReconstructWorkLength(lengths, J + 2, synthesisExtension, p));
  d->block = Buffer<double>::Allocate(static_cast<std::uint64_t>(total + d->workLength));
  if (!d->block) return kNoMemory;
  return Decompose(x, n, a.first, a.firstCount, a.second, a.secondCount, leftExt, rightExt, J, mode,
                   p, d->coefficients(), static_cast<std::int32_t>(total), lengths, J + 2,
                   d->work(), d->workLength);
}

Status DenoiseSignal(const double* x, std::int32_t n, std::int32_t levels,
                     std::int32_t thresholdRule, std::int32_t softOrHard, std::int32_t rescaling,
                     std::int32_t mode, const CoeffMox* analysisPair, const CoeffMox* synthesisPair,
                     std::int32_t phase, std::int16_t coefficientSet, double* out) {
  if (n <= 0) return kBadLength;
  if (phase < 0) return kNegativePhase;
  const std::int32_t p = phase % 2;
  if (MissingPair(analysisPair) || MissingPair(synthesisPair)) return kBadFilterLength;
  const CoeffMox& a = *analysisPair;
  if (a.firstCount <= 0 || a.secondCount <= 0) return kBadFilterLength;
  const std::int32_t J = DenoiseDepth(n, levels);
  if (J <= 0) return kBadLevels;
  // The caller's own extension arrays have no place in this interface.
  if (mode == ExtUser) return kBadExtensionMode;

  const CoeffMox& g = *synthesisPair;
  const std::int32_t synthesisExtension = SynthesisExtension(g);
  Decomposition d;
  Status s = DecomposeWhole(x, n, a, nullptr, nullptr, J, mode, p, synthesisExtension, &d);
  if (s != kOk) return s;
  double* w = d.coefficients();
  const std::int64_t total = d.total;

  if (thresholdRule < ThresholdSure || thresholdRule > ThresholdMinimax ||
      rescaling < RescaleNone || rescaling > RescaleEachLevel || coefficientSet < ShrinkDetails ||
      coefficientSet > ShrinkDetailsZeroApproximation) {
    return kBadTableChoice;
  }
  // Every level fits in the room of the transforms, now free (Decompose's room holds two of its
  // widest approximation, and no detail is longer than that).
  s = ShrinkLevels(w, total, d.lengths.data(), J, thresholdRule, softOrHard != 0, rescaling,
                   coefficientSet, d.work(), d.workLength);
  if (s != kOk) return s;

  return Reconstruct(w, static_cast<std::int32_t>(total), d.lengths.data(), J + 2, g.first,
                     g.firstCount, g.second, g.secondCount, p, out, n, d.work(), d.workLength);
}

}  // namespace zel::wav
