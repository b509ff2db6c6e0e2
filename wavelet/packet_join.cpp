// Join: the terminal nodes under a node are merged back into it, children before parents, and
// reconstruction is the join of the root. The terminal nodes under node k form one run of the
// list (the list is in tree order), so the run is reduced like an expression: each node's
// coefficients are pushed on a stack, and while the two on top are siblings 2j+1, 2j+2 they are
// synthesised into j. A dry run over the lengths alone checks the run and sizes the work before
// anything is computed; the records change only once the whole join has succeeded.
#include <algorithm>
#include <cstring>

#include "core/source/extension.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/packet_transform.h"
#include "wavelet/packet_tree.h"

namespace zel::wav {
namespace {

// Start of a node's span at the finest depth: nodes in tree order have increasing starts, and
// node a lies under node b exactly when a's span lies in b's.
std::int64_t SpanStart(std::int64_t node) {
  const std::int32_t d = NodeDepth(node);
  return (node - ((std::int64_t{1} << d) - 1)) << (2 * kMaxPacketDepth - d);
}

// True when `node` is `top` or lies under it.
bool Under(std::int64_t node, std::int64_t top) {
  const std::int32_t dn = NodeDepth(node), dt = NodeDepth(top);
  return dn >= dt && ((node + 1) >> (dn - dt)) - 1 == top;
}

struct Entry {
  std::int64_t node, length, offset;  // offset in the work area
};

// A periodic-mode child holds floor(h/2) values of a sequence of period h/2; repeated
// cyclically to the analysis length ceil((h + L - 1)/2) it is the child the unhalved analysis
// would have made, so the synthesis yields all h samples (with floor instead of ceil the last
// sample would be missing whenever L is even).
std::int64_t SynthesisInput(std::int64_t length, std::int64_t h, std::int32_t extension) {
  return length == h / 2 ? AnalysisLength(h, extension, /*p=*/1) : length;
}

// The reduction of the run of terminal nodes [first, last] under node k. Run once without
// buffers to check the run and size the work, then once computing.
class JoinRun {
 public:
  JoinRun(const PacketData& data, const PacketTree& tree, std::int64_t k, std::int32_t first,
          std::int32_t last, std::int64_t runOffset, Entry* stack)
      : data_(data),
        tree_(tree),
        k_(k),
        first_(first),
        last_(last),
        runOffset_(runOffset),
        stack_(stack),
        extension_(ExtensionLength(data.synthesisLowCount, data.synthesisHighCount)) {}

  // Without work (null), only lengths are followed. With it, work holds peak() values, out
  // widestOut() and in1, in2 widestIn() each.
  [[nodiscard]] Status Run(double* work, double* out, double* in1, double* in2) {
    top_ = used_ = 0;
    std::int64_t stored = runOffset_;
    for (std::int32_t i = first_; i <= last_; ++i) {
      const std::int64_t length = tree_.lengths[i];
      if (length <= 0) return kLengthMismatch;
      stack_[top_++] = Entry{tree_.nodes[i], length, used_};
      if (work) std::copy(data_.coeffs + stored, data_.coeffs + stored + length, work + used_);
      stored += length;
      used_ += length;
      peak_ = std::max(peak_, used_);
      if (const Status s = Reduce(work, out, in1, in2); s != kOk) return s;
    }
    return top_ == 1 && stack_[0].node == k_ ? kOk : kNotTerminalNode;
  }

  std::int64_t peak() const { return peak_; }
  std::int64_t widestOut() const { return widestOut_; }
  std::int64_t widestIn() const { return widestIn_; }
  // The joined node's length, once Run has succeeded.
  std::int64_t joined() const { return stack_[0].length; }

 private:
  Status Reduce(double* work, double* out, double* in1, double* in2) {
    while (top_ >= 2) {
      Entry& a = stack_[top_ - 2];
      const Entry& b = stack_[top_ - 1];
      if (a.node % 2 != 1 || b.node != a.node + 1) break;
      const std::int64_t parent = (a.node - 1) / 2;
      if (!Under(parent, k_)) break;
      const std::int32_t parentDepth = NodeDepth(parent);
      if (parentDepth > data_.depth) return kBadPath;
      const std::int64_t h = data_.levelLengths[parentDepth];
      const std::int64_t na = SynthesisInput(a.length, h, extension_);
      const std::int64_t nd = SynthesisInput(b.length, h, extension_);
      const std::int64_t made =
          std::min(SynthesisLength(na, extension_, 1), SynthesisLength(nd, extension_, 1));
      if (h <= 0 || made <= 0) return kLengthMismatch;
      widestOut_ = std::max(widestOut_, h);
      widestIn_ = std::max({widestIn_, na, nd});
      peak_ = std::max(peak_, a.offset + h);
      if (work) {
        if (const Status s = Synthesise(work, a, b, h, na, nd, out, in1, in2); s != kOk) return s;
        // Children too short for the level length (records reshaped by hand) give fewer
        // samples; the rest of the node is zero rather than undefined.
        if (made < h) std::fill(out + made, out + h, 0.0);
        std::copy(out, out + h, work + a.offset);
      }
      a.node = parent;
      a.length = h;
      used_ = a.offset + h;
      --top_;
    }
    return kOk;
  }

  Status Synthesise(const double* work, const Entry& a, const Entry& b, std::int64_t h,
                    std::int64_t na, std::int64_t nd, double* out, double* in1, double* in2) {
    const double* approx = work + a.offset;
    const double* detail = work + b.offset;
    if (na != a.length) {
      for (std::int64_t i = 0; i < na; ++i) in1[i] = approx[i % a.length];
      approx = in1;
    }
    if (nd != b.length) {
      for (std::int64_t i = 0; i < nd; ++i) in2[i] = detail[i % b.length];
      detail = in2;
    }
    return zel::wav::Synthesise(approx, static_cast<std::int32_t>(na), detail,
                                static_cast<std::int32_t>(nd), data_.synthesisLow,
                                data_.synthesisLowCount, data_.synthesisHigh,
                                data_.synthesisHighCount, /*phase=*/1, out, h);
  }

  const PacketData& data_;
  const PacketTree& tree_;
  std::int64_t k_;
  std::int32_t first_, last_;
  std::int64_t runOffset_;
  Entry* stack_;
  std::int32_t extension_;
  std::int64_t top_ = 0, used_ = 0, peak_ = 0, widestOut_ = 0, widestIn_ = 0;
};

// True when node j (under or at k) was merged: the terminal node whose span holds j's start
// lies strictly below j. nodes[first .. last] are in increasing span order.
bool Merged(const PacketTree& tree, std::int32_t first, std::int32_t last, std::int64_t j) {
  const std::int64_t start = SpanStart(j);
  std::int32_t lo = first, hi = last;  // last entry with start <= start(j)
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo + 1) / 2;
    if (SpanStart(tree.nodes[mid]) <= start) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return SpanStart(tree.nodes[lo]) <= start && NodeDepth(tree.nodes[lo]) > NodeDepth(j) &&
         Under(tree.nodes[lo], j);
}

}  // namespace

Status JoinPacket(PacketData* data, PacketTree* tree, PacketNodeAddress* node) {
  (void)DepPosToIndex(node);
  const std::int32_t k = node->index;
  if (k < 0) return kBadPath;
  for (std::int32_t i = 0; i < tree->count; ++i) {
    if (tree->nodes[i] == k) return kNodeAlreadyTerminal;
  }
  if (node->depth >= PacketTreeDepth(*tree)) return kBadPath;

  // The run of terminal nodes under k, and where its values lie in the store.
  std::int32_t first = -1, last = -1;
  std::int64_t runOffset = 0, runValues = 0, before = 0;
  for (std::int32_t i = 0; i < tree->count; ++i) {
    if (Under(tree->nodes[i], k)) {
      if (first < 0) {
        first = i;
        runOffset = before;
      } else if (last != i - 1) {
        return kNotTerminalNode;  // not one run: the list is not in tree order
      }
      last = i;
      runValues += tree->lengths[i];
    }
    if (tree->lengths[i] != -1) before += tree->lengths[i];
  }
  if (first < 0) return kBadPath;  // k lies under a terminal node: there is nothing to join
  if (data->synthesisLowCount <= 0 || data->synthesisHighCount <= 0) return kBadFilterLength;

  auto stack = Buffer<Entry>::Allocate(static_cast<std::size_t>(last - first + 1));
  if (!stack) return kNoMemory;
  JoinRun run(*data, *tree, k, first, last, runOffset, stack.data());
  if (const Status s = run.Run(nullptr, nullptr, nullptr, nullptr); s != kOk) return s;
  const std::int64_t h = run.joined();
  const std::int64_t total = std::int64_t{data->coeffCount} - runValues + h;
  const std::int32_t count = tree->count - (last - first);
  auto work = Buffer<double>::Allocate(static_cast<std::size_t>(run.peak()));
  auto out = Buffer<double>::Allocate(static_cast<std::size_t>(run.widestOut()));
  auto in1 = Buffer<double>::Allocate(static_cast<std::size_t>(run.widestIn()));
  auto in2 = Buffer<double>::Allocate(static_cast<std::size_t>(run.widestIn()));
  auto coeffs = Buffer<double>::Allocate(static_cast<std::size_t>(total));
  auto nodes = Buffer<std::int32_t>::Allocate(static_cast<std::size_t>(count));
  auto lengths = Buffer<std::int32_t>::Allocate(static_cast<std::size_t>(count));
  if (!work || !out || !in1 || !in2 || !coeffs || !nodes || !lengths) return kNoMemory;
  if (const Status s = run.Run(work.data(), out.data(), in1.data(), in2.data()); s != kOk) {
    return s;
  }

  std::copy(data->coeffs, data->coeffs + runOffset, coeffs.data());
  std::copy(work.data(), work.data() + h, coeffs.data() + runOffset);
  std::copy(data->coeffs + runOffset + runValues, data->coeffs + data->coeffCount,
            coeffs.data() + runOffset + h);
  std::copy(tree->nodes, tree->nodes + first, nodes.data());
  std::copy(tree->lengths, tree->lengths + first, lengths.data());
  nodes[first] = k;
  lengths[first] = static_cast<std::int32_t>(h);
  std::copy(tree->nodes + last + 1, tree->nodes + tree->count, nodes.data() + first + 1);
  std::copy(tree->lengths + last + 1, tree->lengths + tree->count, lengths.data() + first + 1);

  // Joining children 2j+1, 2j+2 in descending j drops the entropy array's last two entries
  // whenever 2j+2 is its last index: a chain of consecutive merged nodes from the end. The
  // entries stay allocated; only the valid range shrinks.
  std::int32_t maxIndex = data->maxIndex;
  while (maxIndex >= 2 && maxIndex % 2 == 0 && Under((maxIndex - 2) / 2, k) &&
         Merged(*tree, first, last, (maxIndex - 2) / 2)) {
    maxIndex -= 2;
  }

  // Nothing can fail from here on.
  AdoptArray(&data->coeffs, coeffs);
  data->coeffCount = static_cast<std::int32_t>(total);
  AdoptArray(&tree->nodes, nodes);
  AdoptArray(&tree->lengths, lengths);
  tree->count = count;
  // A shallower tree uses fewer level lengths; the array keeps its size.
  data->depth = std::min(data->depth, PacketTreeDepth(*tree));
  data->maxIndex = maxIndex;
  return kOk;
}

Status ReconstructPackets(PacketData* data, PacketTree* tree, double* out,
                          std::int32_t* outLength) {
  PacketNodeAddress root{0, 0, 0};
  if (const Status s = JoinPacket(data, tree, &root); s != kOk) return s;
  std::copy(data->coeffs, data->coeffs + data->coeffCount, out);
  *outLength = data->coeffCount;
  return kOk;
}

}  // namespace zel::wav
