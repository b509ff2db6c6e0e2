// Full packet decomposition and the split of one terminal node. A level is the concatenation of
// its 2^i nodes in position order, each node's children stored lowpass then highpass:
//   level 1:  [ 1 | 2 ]      level 2:  [ 3 | 4 | 5 | 6 ]      (node indices)
// In periodic mode an even-length parent of m samples yields m/2 values per child: the periodic
// analysis repeats with period m/2, so the rest of the branch adds nothing. Split never halves.
#include <algorithm>
#include <cstring>

#include "core/source/extension.h"
#include "wavelet/entropy.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/packet_kernel.h"
#include "wavelet/packet_transform.h"
#include "wavelet/packet_tree.h"

namespace zel::wav {
namespace {

// Records under construction, released unless adopted.
struct TreeUnderway {
  PacketTree t{};
  ~TreeUnderway() { (void)DeleteTree(&t); }
};
struct DataUnderway {
  PacketData d{};
  ~DataUnderway() { (void)DeleteData(&d); }
};

bool ModeUsable(std::int32_t mode) {
  return mode >= ExtZero && mode <= ExtQuadratic && mode != ExtUser;
}

// Shortest node the mode can extend (the filter bank's own limits).
std::int64_t ShortestNode(std::int32_t mode) {
  return mode == ExtLinear ? 2 : mode == ExtQuadratic ? 3 : 1;
}

Status CopyFilter(const double* taps, std::int32_t count, double** field, std::int32_t* counted) {
  auto copy = Buffer<double>::Allocate(static_cast<std::size_t>(count));
  if (!copy) return kNoMemory;
  std::copy(taps, taps + count, copy.data());
  AdoptArray(field, copy);
  *counted = count;
  return kOk;
}

}  // namespace

Status DecomposePackets(const double* x, std::int32_t n, std::int32_t depth,
                        const CoeffMox& synthesisPair, const CoeffMox& analysisPair,
                        std::int32_t mode, std::int32_t entropyType, double entropyParam,
                        PacketData* data, PacketTree* tree) {
  if (n <= 0) return kBadLength;
  if (depth < 0 || depth > kMaxPacketDepth) return kBadLevels;
  if (synthesisPair.firstCount <= 0 || synthesisPair.secondCount <= 0 ||
      analysisPair.firstCount <= 0 || analysisPair.secondCount <= 0) {
    return kBadFilterLength;
  }
  if (const Status s = CheckEntropySettings(entropyType, entropyParam); s != kOk) return s;
  if (!ModeUsable(mode)) return kBadExtensionMode;

  const double* lo = analysisPair.first;
  const double* hi = analysisPair.second;
  const std::int32_t nLo = analysisPair.firstCount, nHi = analysisPair.secondCount;
  const std::int32_t extension = ExtensionLength(nLo, nHi);
  // Node length and store size of every level, checked before anything is allocated.
  std::int64_t lengths[kMaxPacketDepth + 1];
  std::int64_t widest = n;
  lengths[0] = n;
  for (std::int32_t i = 1; i <= depth; ++i) {
    const std::int64_t m = lengths[i - 1];
    if (m < ShortestNode(mode)) return kBadLength;
    lengths[i] = mode == ExtPeriodic && m % 2 == 0 ? m / 2 : AnalysisLength(m, extension, /*p=*/1);
    if (lengths[i] <= 0) return kBadLength;
    const std::int64_t total = lengths[i] << i;
    if (total > INT32_MAX) return kNoMemory;
    widest = std::max(widest, total);
  }

  TreeUnderway fresh;
  DataUnderway store;
  if (const Status s = BuildTree(depth, &fresh.t); s != kOk) return s;
  if (const Status s = BuildData(depth, &store.d); s != kOk) return s;
  PacketData& d = store.d;
  if (CopyFilter(synthesisPair.first, synthesisPair.firstCount, &d.synthesisLow,
                 &d.synthesisLowCount) != kOk ||
      CopyFilter(synthesisPair.second, synthesisPair.secondCount, &d.synthesisHigh,
                 &d.synthesisHighCount) != kOk ||
      CopyFilter(lo, nLo, &d.analysisLow, &d.analysisLowCount) != kOk ||
      CopyFilter(hi, nHi, &d.analysisHigh, &d.analysisHighCount) != kOk) {
    return kNoMemory;
  }
  const std::int64_t last = lengths[depth] << depth;
  std::int64_t longestParent = n;
  for (std::int32_t i = 1; i < depth; ++i) longestParent = std::max(longestParent, lengths[i]);
  // The levels alternate between the store and one working array, the last level landing in
  // the store. Both are sized for the widest level (the last one but for tiny signals).
  auto coeffs = Buffer<double>::Allocate(static_cast<std::size_t>(widest));
  auto work = Buffer<double>::Allocate(depth > 1 ? static_cast<std::size_t>(widest) : 0);
  auto scratch =
      Buffer<double>::Allocate(static_cast<std::size_t>(PacketScratch(longestParent, extension)));
  AlignedPair pair;
  if (!coeffs || !work || !scratch || pair.Build(lo, nLo, hi, nHi) != kOk) return kNoMemory;

  if (const Status s = ComputeEntropy(x, n, entropyType, entropyParam, &d.entropy[0]); s != kOk) {
    return s;
  }
  if (depth == 0) std::copy(x, x + n, coeffs.data());
  const double* parents = x;
  for (std::int32_t i = 1; i <= depth; ++i) {
    double* level = (depth - i) % 2 == 0 ? coeffs.data() : work.data();
    const std::int64_t m = lengths[i - 1], k = lengths[i];
    const std::int64_t firstChild = (std::int64_t{1} << i) - 1;
    for (std::int64_t p = 0; p < (std::int64_t{1} << (i - 1)); ++p) {
      double* low = level + 2 * p * k;
      double* high = low + k;
      if (const Status s = PacketAnalyse(parents + p * m, m, pair.lo(), pair.hi(), extension, mode,
                                         low, high, k, scratch.data());
          s != kOk) {
        return s;
      }
      (void)ComputeEntropy(low, k, entropyType, entropyParam, &d.entropy[firstChild + 2 * p]);
      (void)ComputeEntropy(high, k, entropyType, entropyParam, &d.entropy[firstChild + 2 * p + 1]);
    }
    parents = level;
  }

  for (std::int32_t i = 0; i <= depth; ++i)
    d.levelLengths[i] = static_cast<std::int32_t>(lengths[i]);
  std::fill(fresh.t.lengths, fresh.t.lengths + fresh.t.count,
            static_cast<std::int32_t>(lengths[depth]));
  AdoptArray(&d.coeffs, coeffs);
  d.coeffCount = static_cast<std::int32_t>(last);
  d.mode = mode;
  d.entropyType = entropyType;
  d.entropyParam = entropyParam;

  (void)DeleteData(data);
  (void)DeleteTree(tree);
  *data = std::exchange(d, PacketData{});
  *tree = std::exchange(fresh.t, PacketTree{});
  return kOk;
}

Status SplitPacket(PacketData* data, PacketTree* tree, PacketNodeAddress* node) {
  (void)DepPosToIndex(node);
  const std::int32_t k = node->index;
  if (k < 0) return kBadPath;
  std::int64_t offset = 0;
  std::int32_t m = 0, listPos = 0;
  if (const Status s = FindTerminal(*tree, k, &offset, &m, &listPos); s != kOk) return s;
  if (k > (INT32_MAX - 2) / 2) return kBadPath;
  if (!ModeUsable(data->mode)) return kBadExtensionMode;

  const double* lo = data->analysisLow;
  const double* hi = data->analysisHigh;
  const std::int32_t nLo = data->analysisLowCount, nHi = data->analysisHighCount;
  if (m <= 0) return kBadLength;
  if (nLo <= 0 || nHi <= 0) return kBadFilterLength;
  const std::int64_t b = AnalysisLength(m, ExtensionLength(nLo, nHi), /*p=*/1);
  // One-tap filters halve a node of one sample to nothing: such children could never be
  // joined again, so the split is refused as the decomposition refuses such a level.
  if (b <= 0) return kBadLength;
  const std::int64_t total = std::int64_t{data->coeffCount} - m + 2 * b;
  if (total > INT32_MAX) return kNoMemory;

  // The new store: the values before the node, its two children, the values after it.
  auto coeffs = Buffer<double>::Allocate(static_cast<std::size_t>(total));
  if (!coeffs) return kNoMemory;
  double* low = coeffs.data() + offset;
  double* high = low + b;
  if (const Status s = Analyse(data->coeffs + offset, m, lo, nLo, hi, nHi, nullptr, nullptr,
                               data->mode, /*phase=*/1, low, static_cast<std::int32_t>(b), high,
                               static_cast<std::int32_t>(b));
      s != kOk) {
    return s;
  }
  double lowEntropy = 0.0, highEntropy = 0.0;
  if (const Status s = ComputeEntropy(low, b, data->entropyType, data->entropyParam, &lowEntropy);
      s != kOk) {
    return s;
  }
  (void)ComputeEntropy(high, b, data->entropyType, data->entropyParam, &highEntropy);
  std::copy(data->coeffs, data->coeffs + offset, coeffs.data());
  std::copy(data->coeffs + offset + m, data->coeffs + data->coeffCount, high + b);

  // The node list with the node replaced by its children, at the same place.
  const std::int32_t count = tree->count;
  auto nodes = Buffer<std::int32_t>::Allocate(static_cast<std::size_t>(count) + 1);
  auto lengths = Buffer<std::int32_t>::Allocate(static_cast<std::size_t>(count) + 1);
  if (!nodes || !lengths) return kNoMemory;
  std::copy(tree->nodes, tree->nodes + listPos, nodes.data());
  std::copy(tree->lengths, tree->lengths + listPos, lengths.data());
  nodes[listPos] = 2 * k + 1;
  nodes[listPos + 1] = 2 * k + 2;
  lengths[listPos] = lengths[listPos + 1] = static_cast<std::int32_t>(b);
  std::copy(tree->nodes + listPos + 1, tree->nodes + count, nodes.data() + listPos + 2);
  std::copy(tree->lengths + listPos + 1, tree->lengths + count, lengths.data() + listPos + 2);

  // A deeper tree gains a level length; entropies reach the children's indices.
  const std::int32_t childDepth = NodeDepth(2 * std::int64_t{k} + 1);
  const bool deeper = childDepth > data->depth;
  Buffer<std::int32_t> levels;
  if (deeper) {
    levels = Buffer<std::int32_t>::Allocate(static_cast<std::size_t>(childDepth) + 1);
    if (!levels) return kNoMemory;
    const std::int32_t kept = std::max(data->depth + 1, 0);
    std::copy(data->levelLengths, data->levelLengths + kept, levels.data());
    std::fill(levels.data() + kept, levels.end(), static_cast<std::int32_t>(b));
  }
  const std::int32_t highIndex = 2 * k + 2;
  Buffer<double> entropy;
  if (highIndex > data->maxIndex) {
    entropy = Buffer<double>::Allocate(static_cast<std::size_t>(highIndex) + 1);
    if (!entropy) return kNoMemory;
    const std::int32_t kept = std::max(data->maxIndex + 1, 0);
    std::copy(data->entropy, data->entropy + kept, entropy.data());
    std::fill(entropy.data() + kept, entropy.end(), UnfilledEntropy());
  }

  // Nothing can fail from here on.
  AdoptArray(&data->coeffs, coeffs);
  data->coeffCount = static_cast<std::int32_t>(total);
  AdoptArray(&tree->nodes, nodes);
  AdoptArray(&tree->lengths, lengths);
  tree->count = count + 1;
  if (deeper) {
    AdoptArray(&data->levelLengths, levels);
    data->depth = childDepth;
  }
  if (entropy) {
    AdoptArray(&data->entropy, entropy);
    data->maxIndex = highIndex;
  }
  data->entropy[highIndex - 1] = lowEntropy;
  data->entropy[highIndex] = highEntropy;
  return kOk;
}

}  // namespace zel::wav
