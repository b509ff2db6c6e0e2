// The coarse search of the adaptive decomposition: a table of the strongest spectral peak of the
// residual under dyadic Gaussian windows at every position of every level.
//
//   level l:  window N_l = N0 / 2^l, step h_l = N_l / 8, levels while h_l >= 2
//             position j: window centred on signal index j*h_l, ceil(len / h_l) positions
//             entry: (largest |X[k]|^2 over the window's spectrum, its bin k)
//
// Frames are cut from the residual extended by N0/2 samples on each side in the caller's
// boundary-extension mode. After an atom is removed only the positions whose windows overlap the
// changed samples need their transforms again. With the largest window as long as the signal,
// though, every position of the coarsest levels overlaps every atom, and transforming them again
// would cost a fixed share of a whole first pass per atom. So an overlapped entry is not
// transformed at once: it keeps an upper bound of what it can have become,
//
//   max_k |X_new[k]| <= max_k |X_old[k]| + sum_n w[n] |r_new[n] - r_old[n]|,
//
// the sum running over the changed samples inside the window, and is transformed only when that
// bound reaches the top of the table. A max-tree over the entries (first maximum in scan order
// wins, as in a plain scan) finds the top in log time, so a later atom costs the transforms near
// its own support plus the few coarse entries whose bound could still beat the best exact entry;
// the strongest entry is the one that transforming every overlapped position at once would find.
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
  // complex pairs) and copies its samples [first, last] into the extended frame source,
  // recording how much each extended sample changed for the next Invalidate; the first call
  // after Create must cover [0, len - 1]. Codes of the boundary extension (nothing changes then).
  [[nodiscard]] Status Update(const double* residual, std::int64_t first, std::int64_t last);

  // Transforms again every position whose window overlaps [f - N/2, g + N/2] at each level.
  [[nodiscard]] Status Refresh(double f, double g);

  // The same positions, but instead of transforming them each gets a bound of its entry from the
  // changes recorded by the last Update (one Invalidate per Update); untouched ones stay exact.
  void Invalidate(double f, double g);

  // Transforms bounded entries from the top of the table down until the strongest entry is
  // exact. Codes of the transform.
  [[nodiscard]] Status Resolve();

  // The strongest entry as an atom (alpha = 2 pi/(N h), t0 = j h, omega0 = 2 pi k/N, beta = 0),
  // scanning coarse levels first and positions in order, the first maximum winning; with no
  // entry above 0, alpha = 2 pi/(N0 h0), t0 = 0, omega0 = 0. After Invalidate, call Resolve
  // first.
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
  // Samples of the extended source changed by the last Update: `count` samples from extended
  // index `start`, the size of each one's change (|new - old|) in change[0 .. count-1].
  struct Change {
    std::int64_t start = 0, count = 0;
    const double* change = nullptr;
  };
  // The positions lo <= j < hi of a level whose frames overlap samples f .. g.
  void OverlappingPositions(const Level& level, double f, double g, std::int64_t* lo,
                            std::int64_t* hi) const;
  // Transforms one position into an exact entry; the caller then fixes the tree above it.
  [[nodiscard]] Status TransformPosition(const Level& level, std::int64_t j);
  // Recomputes the tree above entries first .. last after their keys changed.
  void FixTree(std::int64_t first, std::int64_t last);
  // sum of w[n] |change| over the samples of position j's frame that the last Update changed.
  double ChangeBound(const Level& level, std::int64_t j) const;
  std::int32_t Better(std::int32_t a, std::int32_t b) const;

  static constexpr int kMaxLevels = 32;
  Level levels_[kMaxLevels];
  std::int32_t levelCount_ = 0;
  std::int32_t N0_ = 0, h0_ = 0, len_ = 0, mode_ = 0;
  bool complex_ = false;
  Buffer<double> values_;        // exact entries, as last transformed
  Buffer<double> keys_;          // the entry when exact, else its bound
  Buffer<std::uint8_t> stale_;   // 1 when keys_ holds a bound
  Buffer<std::int32_t> tree_;    // max-tree over keys_: node i holds the better of 2i and 2i+1
  std::int64_t leaves_ = 0;      // first leaf node; entries beyond the table are -1
  Buffer<double> changes_;       // storage of the three Change records
  Change changed_[3];            // left extension, signal samples, right extension
  bool extensionBuilt_ = false;  // the zero extension never changes once made
  Buffer<std::int32_t> bins_;
  Buffer<double> windows_;
  Buffer<double> extended_;  // | left N0/2 | residual len | right N0/2 |, interleaved if complex
  Buffer<double> work_;      // frame and spectrum of one transform
  PowerOfTwoPlans plans_;
};

}  // namespace zel::tf
