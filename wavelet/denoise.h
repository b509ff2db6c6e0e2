// Wavelet denoising and detrending, both on the multi-level DWT: denoising shrinks the
// coefficients level by level against a threshold scaled to each level's noise; detrending keeps
// only the coarse approximation as the trend.
#pragma once

#include <cstdint>

#include "core/source/memory/allocation.h"
#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {

enum NoiseRescaling : std::int32_t {
  RescaleNone = 0,         // sigma = 1 at every level
  RescaleFinestLevel = 1,  // sigma of the finest detail level at every level
  RescaleEachLevel = 2,    // each level's own sigma
};

enum CoefficientSet : std::int16_t {
  ShrinkDetails = 0,                   // detail levels 1..J
  ShrinkDetailsAndApproximation = 1,   // and the approximation, as level J + 1
  ShrinkDetailsZeroApproximation = 2,  // detail levels, then the approximation set to 0
};

// Coefficients of a levels-deep decomposition of n samples: the details K_1 .. K_J and the
// approximation K_J, K_j = ceil((K_(j-1) + L - p) / 2), K_0 = n.
[[nodiscard]] std::int64_t DecompositionTotal(std::int32_t n, std::int32_t extension,
                                              std::int32_t p, std::int32_t levels);

// Levels used for n samples when levels are asked for (levels <= 0: floor(log2 n)): never more
// than log2 n rounded to the nearest integer, halves upwards.
[[nodiscard]] std::int32_t DenoiseDepth(std::int32_t n, std::int32_t levels);

// Levels of the decomposition whose approximation is the trend: round(log2 n (1 - f)), halves
// upwards, f = min(trendFactor, 1) > 0.
[[nodiscard]] std::int32_t TrendDepth(std::int32_t n, double trendFactor);

// Codes, in the order checked: kBadLength n <= 0; kNegativePhase; kBadFilterLength a null pair
// or an analysis filter of no taps; kBadLevels no level (n = 1); kBadExtensionMode mode 4 (no
// extension arrays to give it); kNoMemory; the codes of Decompose (an unknown mode among them);
// kBadTableChoice an unknown rule, rescaling or set; kNoMemory; kNaNInData from the noise scale;
// the codes of Reconstruct. out is unspecified after a failure.
// A whole decomposition and the working room of its transforms, in one block:
//   [ coefficients (total) | room for Decompose, then for Reconstruct with the synthesis pair ]
// so that a denoising or detrending call allocates its memory once, however many levels it has.
struct Decomposition {
  Buffer<double> block;
  Buffer<std::int32_t> lengths;  // J + 2 entries, as Decompose gives them
  std::int64_t total = 0;
  std::int64_t workLength = 0;
  double* coefficients() { return block.data(); }
  double* work() { return block.data() + total; }
};

// The extension of a synthesis pair, 0 for a filter of no taps (Reconstruct refuses that pair in
// its turn).
std::int32_t SynthesisExtension(const CoeffMox& g);

// The J-level decomposition of x with the analysis pair a into d, its room sized also for the
// reconstruction with filters of synthesis extension Ls: kNoMemory when the block can't be
// held, or DWT's code.
[[nodiscard]] Status DecomposeWhole(const double* x, std::int32_t n, const CoeffMox& a,
                                    const double* leftExt, const double* rightExt, std::int32_t J,
                                    std::int32_t mode, std::int32_t p,
                                    std::int32_t synthesisExtension, Decomposition* d);

[[nodiscard]] Status DenoiseSignal(const double* x, std::int32_t n, std::int32_t levels,
                                   std::int32_t thresholdRule, std::int32_t softOrHard,
                                   std::int32_t rescaling, std::int32_t mode,
                                   const CoeffMox* analysisPair, const CoeffMox* synthesisPair,
                                   std::int32_t phase, std::int16_t coefficientSet, double* out);

// Codes: kBadLength n <= 0; then (only when a decomposition is needed) kBadFilterLength, kNoMemory
// and the codes of Decompose and Reconstruct. Outputs are unspecified after a failure.
[[nodiscard]] Status DetrendSignal(const double* x, std::int32_t n, double trendFactor,
                                   std::int32_t mode, const double* leftExt, const double* rightExt,
                                   const CoeffMox* analysisPair, const CoeffMox* synthesisPair,
                                   std::int32_t phase, double* detrended, double* trend);

}  // namespace zel::wav
