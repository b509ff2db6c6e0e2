// The pursuit engine. One pass: refresh the search table where the residual changed, take its
// strongest entry, refine it, compute the atom's coefficient against the residual and subtract
// its waveform. An atom counts while the residual energy keeps falling; the first one that does
// not lower it is taken back out (the residual is restored), so that the returned atoms and the
// returned residual always add up to the signal and the energy percentage is the residual's own.
#include "timefreq/gabor/adaptive_pursuit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "timefreq/gabor/adaptive_search.h"

namespace zel::tf {

std::int64_t SearchWindow(std::int32_t maxWindow, std::int32_t len) {
  std::int64_t window = maxWindow;
  if (window < 8) {
    const double e = std::floor(std::log(static_cast<double>(len)) / 0.6931471805599453 + 0.5);
    window = e >= 32 || e < 0 ? 0 : std::int64_t{1} << static_cast<int>(e);
  }
  return PowerOfTwoAtLeast(window);
}

namespace {

// Working storage of the subtraction, sized once for the largest support.
struct AtomWork {
  double* atom;     // 2 P values: the atom, then c times the atom
  double* wave;     // P values: the real waveform
  double* scratch;  // 3 P values for SpectralRealPart
  double* saved;    // the residual under the support, kept to undo a rejected atom
};

struct Removal {
  double cre = 0, cim = 0;
  SampleRange changed;  // residual samples changed (inside [0, len))
  double gain = 0;      // residual energy after minus before, over the changed samples
};

// sum new^2 - old^2 over `values` doubles: the change of the residual energy, found from the
// atom's own support instead of a sum over the whole residual.
double EnergyChange(const double* now, const double* before, std::int64_t values) {
  double d = 0;
  for (std::int64_t i = 0; i < values; ++i) d += (now[i] - before[i]) * (now[i] + before[i]);
  return d;
}

// Real signal: the atom over its own support (not clipped), zero-padded to a power of two; the
// coefficient from the part inside the signal; the waveform is the real part taken in the
// spectrum, subtracted inside the signal.
Status RemoveReal(double* r, std::int64_t len, const Chirplet& a, PowerOfTwoPlans& plans,
                  const AtomWork& w, Removal* out) {
  const SampleRange support = RealTransformSupport(a, len);
  if (support.empty()) return kOk;
  const std::int64_t m = support.size();
  const std::int64_t P = PowerOfTwoAtLeast(m);
  MakeChirplet(a, static_cast<double>(support.first), m, w.atom);
  std::fill(w.atom + 2 * m, w.atom + 2 * P, 0.0);
  const std::int64_t lo = std::max<std::int64_t>(support.first, 0);
  const std::int64_t hi = std::min<std::int64_t>(support.last, len - 1);
  double cre = 0, cim = 0;
  for (std::int64_t n = lo; n <= hi; ++n) {
    const double* g = w.atom + 2 * (n - support.first);
    cre += r[n] * g[0];
    cim -= r[n] * g[1];
  }
  for (std::int64_t i = 0; i < m; ++i) {  // z = c g
    const double gr = w.atom[2 * i], gi = w.atom[2 * i + 1];
    w.atom[2 * i] = cre * gr - cim * gi;
    w.atom[2 * i + 1] = cre * gi + cim * gr;
  }
  const fft::FFTPlan* plan = plans.Get(P);
  if (plan == nullptr) return kNoMemory;
  if (const Status s = SpectralRealPart(plan, w.atom, static_cast<std::int32_t>(P),
                                        IsPositiveFrequency(a.omega0), w.wave, w.scratch);
      s != kOk) {
    return s;
  }
  std::memcpy(w.saved, r + lo, static_cast<std::size_t>(hi - lo + 1) * sizeof(double));
  for (std::int64_t n = lo; n <= hi; ++n) r[n] -= w.wave[n - support.first];
  *out = Removal{cre, cim, SampleRange{lo, hi}, EnergyChange(r + lo, w.saved, hi - lo + 1)};
  return kOk;
}

// Complex signal: c = sum r conj g over the atom's support inside the signal, r -= c g.
void RemoveComplex(double* r, std::int64_t len, const Chirplet& a, const AtomWork& w,
                   Removal* out) {
  const SampleRange support = ComplexSupport(a, len);
  if (support.empty()) return;
  const std::int64_t m = support.size();
  MakeChirplet(a, static_cast<double>(support.first), m, w.atom);
  double* x = r + 2 * support.first;
  double cre = 0, cim = 0;
  for (std::int64_t i = 0; i < m; ++i) {
    const double gr = w.atom[2 * i], gi = w.atom[2 * i + 1];
    const double xr = x[2 * i], xi = x[2 * i + 1];
    cre += xr * gr + xi * gi;
    cim += xi * gr - xr * gi;
  }
  std::memcpy(w.saved, x, 2 * static_cast<std::size_t>(m) * sizeof(double));
  for (std::int64_t i = 0; i < m; ++i) {
    const double gr = w.atom[2 * i], gi = w.atom[2 * i + 1];
    x[2 * i] -= cre * gr - cim * gi;
    x[2 * i + 1] -= cre * gi + cim * gr;
  }
  *out = Removal{cre, cim, support, EnergyChange(x, w.saved, 2 * m)};
}

double SquaredNorm(const double* r, std::int64_t values) {
  double e = 0;
  for (std::int64_t i = 0; i < values; ++i) e += r[i] * r[i];
  return e;
}

Status Pursue(const double* signal, std::int32_t len, bool complex, const PursuitSettings& st,
              PursuitOutput* out) {
  if (len < 8) return kSignalTooShort;
  if (st.atomCount < 0) return kNegativeAtomCount;
  const std::int32_t iterations = st.iterations <= 0 ? 10 : st.iterations;
  const std::int64_t parts = complex ? 2 : 1;
  const std::int64_t values = parts * len;
  double* r = out->residual;
  std::memmove(r, signal, static_cast<std::size_t>(values) * sizeof(double));
  const double E0 = SquaredNorm(r, values);
  // A signal without energy leaves no residual energy to speak of: 0 percent, never 0/0.
  const auto percent = [E0](double E) { return E0 > 0 ? 100.0 * E / E0 : 0.0; };
  out->atoms = 0;
  out->energy = percent(E0);
  if (st.atomCount == 0) return kOk;

  const std::int64_t N0 = SearchWindow(st.maxWindow, len);
  if (N0 > INT32_MAX) return kNoMemory;  // no transform of that length can be planned
  ChirpletSearchTable table;
  if (const Status s = table.Create(static_cast<std::int32_t>(N0), len, complex, st.extension);
      s != kOk) {
    return s;
  }
  // The real transform's support reaches at most 2 len + 1 samples; the complex one len.
  const std::int64_t Pmax = complex ? len : PowerOfTwoAtLeast(2 * std::int64_t{len} + 1);
  auto work = Buffer<double>::Allocate(static_cast<std::uint64_t>(6 * Pmax + values));
  if (!work) return kNoMemory;
  const AtomWork w{work.data(), work.data() + 2 * Pmax, work.data() + 3 * Pmax,
                   work.data() + 6 * Pmax};
  PowerOfTwoPlans plans;
  if (const Status s = table.Update(r, 0, len - 1); s != kOk) return s;
  if (const Status s = table.Refresh(0, len); s != kOk) return s;  // the first pass: all of it

  const double refreshWidth = st.refreshWidth > 0 ? st.refreshWidth : 4.0;
  // Each atom's gain is measured over its own support. A signal whose energy is not finite
  // admits no atom, as the comparison of two whole sums that are not finite never shows a gain.
  const bool measurable = std::isfinite(E0);
  for (;;) {
    if (const Status s = table.Resolve(); s != kOk) return s;
    Chirplet atom = table.InitialAtom();
    const double b = 0.1 / std::sqrt(atom.alpha), c = std::sqrt(atom.alpha) / 10;
    atom = RefineChirplet(r, len, complex, atom, b, c, iterations, st.chirpMode);

    Removal removal;
    if (complex) {
      RemoveComplex(r, len, atom, w, &removal);
    } else if (const Status s = RemoveReal(r, len, atom, plans, w, &removal); s != kOk) {
      return s;
    }
    if (!(measurable && removal.gain < 0)) {  // no gain (or NaN): undo this atom and stop
      if (!removal.changed.empty()) {
        std::memcpy(r + parts * removal.changed.first, w.saved,
                    static_cast<std::size_t>(parts * removal.changed.size()) * sizeof(double));
      }
      break;
    }
    const std::int32_t i = out->atoms++;
    out->coefficients[2 * i] = removal.cre;
    out->coefficients[2 * i + 1] = removal.cim;
    double* p = out->parameters + 4 * static_cast<std::ptrdiff_t>(i);
    p[0] = atom.alpha;
    p[1] = atom.t0;
    p[2] = atom.omega0;
    p[3] = atom.beta;
    if (out->atoms >= st.atomCount) break;
    if (const Status s = table.Update(r, removal.changed.first, removal.changed.last); s != kOk) {
      return s;
    }
    const double W = refreshWidth / std::sqrt(atom.alpha / 2);
    table.Invalidate(std::floor(atom.t0 - W), std::ceil(std::trunc(atom.t0) + W));
  }
  // One whole sum per call, so that the percentage is the returned residual's own.
  if (out->atoms > 0) out->energy = percent(SquaredNorm(r, values));
  return kOk;
}

}  // namespace

Status RealAdaptivePursuit(const double* signal, std::int32_t len, const PursuitSettings& settings,
                           PursuitOutput* out) {
  return Pursue(signal, len, false, settings, out);
}

Status ComplexAdaptivePursuit(const double* signal, std::int32_t len,
                              const PursuitSettings& settings, PursuitOutput* out) {
  return Pursue(signal, len, true, settings, out);
}

}  // namespace zel::tf
