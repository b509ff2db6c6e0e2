// Arbitrary-path DWT and its inverse: one path down the packet tree, '0' following the lowpass
// child and '1' the highpass child; the child not followed is kept at every level.
//   path "01":   x ──┬─ lo (followed) ──┬─ lo (side, level 2)
//                    └─ hi (side, 1)    └─ hi (followed: the final node)
//   side = [ hi of level 1 | lo of level 2 ]     lengths = K_1 K_2 ... n
#include <algorithm>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "wavelet/dwt.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {

Status DecomposePath(const double* x, std::int32_t n, const char* path, std::int32_t pathLen,
                     const double* lo, std::int32_t nLo, const double* hi, std::int32_t nHi,
                     const double* leftExt, const double* rightExt, std::int32_t mode,
                     std::int32_t phase, double* finalNode, std::int32_t nFinal, double* side,
                     std::int32_t nSide, std::int32_t* lengths, std::int32_t lengthCount) {
  if (n <= 0) return kBadLength;
  if (pathLen < 0) return kBadPath;
  if (!ValidFilterLengths(nLo, nHi)) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  if (lengthCount < std::int64_t{pathLen} + 1) return kBadLength;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);

  std::int64_t widest = n;
  for (std::int64_t m = n, l = 0; l < pathLen; ++l) {
    m = AnalysisLength(m, extension, p);
    widest = std::max(widest, m);
  }
  auto node = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  auto low = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  auto high = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  if (!node || !low || !high) return kNoMemory;

  lengths[lengthCount - 1] = n;
  std::copy(x, x + n, node.data());
  std::int64_t m = n;
  std::int64_t sideUsed = 0;
  for (std::int32_t l = 0; l < pathLen; ++l) {
    const auto k = static_cast<std::int32_t>(AnalysisLength(m, extension, p));
    const Status s = Analyse(node.data(), static_cast<std::int32_t>(m), lo, nLo, hi, nHi, leftExt,
                             rightExt, mode, phase, low.data(), k, high.data(), k);
    if (s != kOk) return s;
    if (path[l] != '0' && path[l] != '1') return kBadPath;
    Buffer<double>& followed = path[l] == '0' ? low : high;
    const Buffer<double>& other = path[l] == '0' ? high : low;
    // The side array's size is the caller's word for how much it can take.
    if (sideUsed + k > nSide) return kBadLength;
    std::copy(other.data(), other.data() + k, side + sideUsed);
    sideUsed += k;
    lengths[l] = k;
    std::swap(node, followed);
    m = k;
  }
  if (nFinal < m) return kLengthMismatch;
  std::copy(node.data(), node.data() + m, finalNode);
  return kOk;
}

Status ReconstructPath(const double* finalNode, std::int32_t nFinal, const double* side,
                       std::int32_t nSide, const std::int32_t* lengths, std::int32_t lengthCount,
                       const char* path, std::int32_t pathLen, const double* lo, std::int32_t nLo,
                       const double* hi, std::int32_t nHi, std::int32_t phase, double* out,
                       std::int32_t nOut) {
  if (nFinal <= 0 || nSide <= 0 || lengthCount <= 0) return kBadLength;
  if (!ValidFilterLengths(nLo, nHi)) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  if (pathLen < 0) return kBadPath;
  if (lengthCount < std::int64_t{pathLen} + 1) return kBadLength;
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);

  // Side lengths, deepest level first, must fit the side array; every level must produce
  // samples. The widest level output sizes the two working buffers.
  std::int64_t sideTotal = 0;
  std::int64_t widest = 0;
  for (std::int32_t i = 0; i < pathLen; ++i) {
    const std::int32_t g = lengths[lengthCount - 2 - i];
    if (g <= 0) return kBadLength;
    sideTotal += g;
    const std::int64_t produced = SynthesisLength(g, extension, p);
    if (produced <= 0) return kLengthMismatch;
    widest = std::max(widest, produced);
  }
  if (sideTotal > nSide) return kBadLength;
  auto current = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  auto next = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  if (!current || !next) return kNoMemory;

  const double* node = finalNode;
  std::int64_t m = nFinal;
  const double* sideEnd = side + sideTotal;
  for (std::int32_t i = 0; i < pathLen; ++i) {
    const char step = path[pathLen - 1 - i];
    if (step != '0' && step != '1') return kBadPath;
    const std::int32_t g = lengths[lengthCount - 2 - i];
    const double* branch = sideEnd - g;
    sideEnd = branch;
    const std::int64_t produced = SynthesisLength(g, extension, p);
    std::fill(next.data(), next.data() + produced, 0.0);
    const bool lowFollowed = step == '0';
    const Status s =
        Synthesise(lowFollowed ? node : branch, lowFollowed ? static_cast<std::int32_t>(m) : g,
                   lowFollowed ? branch : node, lowFollowed ? g : static_cast<std::int32_t>(m), lo,
                   nLo, hi, nHi, phase, next.data());
    if (s != kOk) return s;
    std::swap(current, next);
    node = current.data();
    m = produced;
  }
  const std::int32_t n0 = lengths[lengthCount - 1];
  if (n0 < 0 || n0 > m) return kBadLength;  // fewer samples rebuilt than the signal had
  if (nOut < n0) return kLengthMismatch;
  std::copy(node, node + n0, out);
  return kOk;
}

}  // namespace zel::wav
