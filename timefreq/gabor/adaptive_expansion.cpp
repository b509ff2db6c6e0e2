// The real and complex adaptive expansions, atom by atom over each atom's support.
#include "timefreq/gabor/adaptive_expansion.h"

#include <algorithm>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "timefreq/gabor/chirplet_atoms.h"

namespace zel::tf {

namespace {

// The parameters of atom i are the four consecutive doubles starting at 4 i, read in the order
// alpha, t0, omega0, beta.
Chirplet AtomAt(const double* parameters, std::int32_t i) {
  const double* p = parameters + 4 * static_cast<std::ptrdiff_t>(i);
  return Chirplet{p[0], p[1], p[2], p[3]};
}

}  // namespace

Status RealAdaptiveExpansion(const double* parameters, const double* coefficients,
                             std::int32_t count, std::int32_t length, double* out) {
  if (length <= 0 || count <= 0) return kSignalTooShort;
  // The output is zeroed first so that atoms with an empty support add nothing and the rest can be
  // accumulated.
  std::fill(out, out + length, 0.0);
  // One buffer for the widest support: | c g (2P) | waveform (P) | scratch (3P) |.
  std::int64_t widest = 0;
  // The first loop only measures supports, so that one buffer sized for the widest can serve every
  // atom.
  for (std::int32_t i = 0; i < count; ++i) {
    widest = std::max(widest, RealExpansionSupport(AtomAt(parameters, i), length).size());
  }
  if (widest == 0) return kOk;
  // For example, a widest support of 300 gives Pmax = 512 and a buffer of 6 x 512 = 3072 doubles.
  const std::int64_t Pmax = PowerOfTwoAtLeast(widest);
  auto work = Buffer<double>::Allocate(static_cast<std::uint64_t>(6 * Pmax));
  if (!work) return kNoMemory;
  double* z = work.data();
  double* wave = z + 2 * Pmax;
  double* scratch = wave + Pmax;
  // Plans are fetched per power-of-two size P inside the loop below.
  PowerOfTwoPlans plans;
  for (std::int32_t i = 0; i < count; ++i) {
    const Chirplet atom = AtomAt(parameters, i);
    const SampleRange support = RealExpansionSupport(atom, length);
    if (support.empty()) continue;
    const std::int64_t m = support.size();
    const std::int64_t P = PowerOfTwoAtLeast(m);
    MakeChirplet(atom, static_cast<double>(support.first), m, z);
    // The atom fills 2 m doubles, and zeros pad it out to P complex values before the transform.
    std::fill(z + 2 * m, z + 2 * P, 0.0);
    const double cre = coefficients[2 * i], cim = coefficients[2 * i + 1];
    // Each sample of the atom g is multiplied in place by its coefficient c, giving c g.
    for (std::int64_t n = 0; n < m; ++n) {
      const double gr = z[2 * n], gi = z[2 * n + 1];
      z[2 * n] = cre * gr - cim * gi;
      z[2 * n + 1] = cre * gi + cim * gr;
    }
    const fft::FFTPlan* plan = plans.Get(P);
    if (plan == nullptr) return kNoMemory;
    if (const Status s = SpectralRealPart(plan, z, static_cast<std::int32_t>(P),
                                          IsPositiveFrequency(atom.omega0), wave, scratch);
        s != kOk) {
      return s;
    }
    // The support can extend past the signal's ends, so only its part inside [0, length) is added
    // to the output.
    const std::int64_t lo = std::max<std::int64_t>(support.first, 0);
    const std::int64_t hi = std::min<std::int64_t>(support.last, length - 1);
    for (std::int64_t n = lo; n <= hi; ++n) out[n] += wave[n - support.first];
  }
  return kOk;
}

Status ComplexAdaptiveExpansion(const double* parameters, const double* coefficients,
                                std::int32_t count, std::int32_t length, double* out) {
  if (length <= 0 || count <= 0) return kSignalTooShort;
  std::fill(out, out + 2 * static_cast<std::ptrdiff_t>(length), 0.0);
  std::int64_t widest = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    widest = std::max(widest, ComplexSupport(AtomAt(parameters, i), length).size());
  }
  if (widest == 0) return kOk;
  // The complex expansion takes no transform, so the buffer is just 2 x widest doubles with no
  // padding.
  auto work = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(widest));
  if (!work) return kNoMemory;
  double* g = work.data();
  for (std::int32_t i = 0; i < count; ++i) {
    const Chirplet atom = AtomAt(parameters, i);
    const SampleRange support = ComplexSupport(atom, length);
    if (support.empty()) continue;
    MakeChirplet(atom, static_cast<double>(support.first), support.size(), g);
    const double cre = coefficients[2 * i], cim = coefficients[2 * i + 1];
    // Samples are interleaved (re, im), so atom sample n lands at output index support.first + n.
    double* y = out + 2 * support.first;
    for (std::int64_t n = 0; n < support.size(); ++n) {
      y[2 * n] += cre * g[2 * n] - cim * g[2 * n + 1];
      y[2 * n + 1] += cre * g[2 * n + 1] + cim * g[2 * n];
    }
  }
  return kOk;
}

}  // namespace zel::tf
