// The coarse search of the adaptive decomposition: a table of the strongest spectral peak of the
// residual under dyadic Gaussian windows at every position of every level.
//
//   level l:  window N_l = N0 / 2^l, step h_l = N_l / 8, levels while h_l >= 2
//             position j: window centred on signal index j*h_l, ceil(len / h_l) positions
//             entry: (largest |X[k]|^2 over the window's spectrum, its bin k)
//
// Frames are cut from the residual extended by N0/2 samples on each side in the caller's
// boundary-extension mode. After an atom is removed only the positions whose windows overlap the
// changed samples are transformed again, so a later atom costs work in proportion to its own
// support and not to the signal's length.
#pragma once

#include <cstdint>

#include "core/source/memory/allocation.h"
#include "timefreq/gabor/chirplet_atoms.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

class ChirpletSearchTable {
 public:
  ChirpletSearchTable() = default;
  ~ChirpletSearchTable();
  ChirpletSearchTable(const ChirpletSearchTable&) = delete;
  ChirpletSearchTable& operator=(const ChirpletSearchTable&) = delete;

  // Levels for a signal of len samples (len >= 1) under windows of N0 down to 16 samples.
  // Codes: -20009 when N0 or its step N0/8 is not a power of two, 19 when N0 < N0/8,
  // -20001 when memory runs out.
  [[nodiscard]] Status Create(std::int32_t N0, std::int32_t len, bool complex,
                              std::int32_t extensionMode);

  // Rebuilds the boundary extensions from the residual (len samples: reals, or interleaved
  // complex pairs) and copies its samples [first, last] into the extended frame source; the
  // first call after Create must cover [0, len - 1]. Codes of the boundary extension.
  [[nodiscard]] Status Update(const double* residual, std::int64_t first, std::int64_t last);

  // Transforms again every position whose window overlaps [f - N/2, g + N/2] at each level.
  [[nodiscard]] Status Refresh(double f, double g);

  // The strongest entry as an atom (alpha = 2 pi/(N h), t0 = j h, omega0 = 2 pi k/N, beta = 0),
  // scanning coarse levels first and positions in order, the first maximum winning; with no
  // entry above 0, alpha = 2 pi/(N0 h0), t0 = 0, omega0 = 0.
  Chirplet InitialAtom() const;

  std::int32_t levelCount() const { return levelCount_; }
  // The entry of level l at position j (for tests).
  double EntryValue(std::int32_t l, std::int64_t j) const;
  std::int32_t EntryBin(std::int32_t l, std::int64_t j) const;
  std::int64_t positions(std::int32_t l) const;

 private:
  struct Level {
    std::int32_t N = 0, h = 0;
    std::int64_t count = 0;   // positions
    std::int64_t offset = 0;  // first entry of this level in values_/bins_
    double* window = nullptr;
    const fft::FFTPlan* plan = nullptr;
  };
  [[nodiscard]] Status TransformPosition(const Level& level, std::int64_t j);

  static constexpr int kMaxLevels = 32;
  Level levels_[kMaxLevels];
  std::int32_t levelCount_ = 0;
  std::int32_t N0_ = 0, h0_ = 0, len_ = 0, mode_ = 0;
  bool complex_ = false;
  Buffer<double> values_;
  Buffer<std::int32_t> bins_;
  Buffer<double> windows_;
  Buffer<double> extended_;  // | left N0/2 | residual len | right N0/2 |, interleaved if complex
  Buffer<double> work_;      // frame and spectrum of one transform
  PowerOfTwoPlans plans_;
};

}  // namespace zel::tf
