// Entry points of the adaptive chirplet family: the transform (matching pursuit), the expansion
// and the adaptive spectrogram. Decisions this family makes for its callers:
// - a boundary-extension mode that the extension does not produce (4, above 6, negative) is
//   refused up front with the code of an unrecognised choice, before any output is sized;
// - a coefficient array shorter than the parameter records, and an absent output array, are
//   refused with "coefficients too short";
// - a signal without energy reports 0 percent residual energy (never 0/0);
// - a largest search window beyond twice the signal counts as twice the signal: wider windows
//   would frame nothing but extension samples.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/source/extension.h"
#include "hostarrays/host_resize.h"
#include "hostarrays/host_runtime.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/gabor/adaptive_expansion.h"
#include "timefreq/gabor/adaptive_pursuit.h"
#include "timefreq/gabor/adaptive_spectrogram.h"

namespace zel::tf {
namespace {

// The stored dimension size, negative values included; 0 for an absent array.
std::int32_t RawDim(HostArrayHandle h) {
  // A null handle or a null data block both count as an absent array and read as 0; otherwise the
  // first stored dimension is returned unchecked, so callers can tell a negative size from an
  // empty one.
  if (h == nullptr || *h == nullptr) return 0;
  return host::Sizes(h)[0];
}

// Modes from ExtZero through ExtQuadratic inclusive pass, except ExtUser; negatives and anything
// above the range fail, and Transform refuses them before it sizes any output.
bool IsProducedExtension(std::int32_t mode) {
  return mode >= ExtZero && mode <= ExtQuadratic && mode != ExtUser;
}

// The parameter array: count records of four doubles, dimension size count.
Status ResizeParameters(HostArrayHandle parameters, std::int32_t count) {
  // The host resize works in elements, so count records need 4 * count doubles; any nonzero host
  // code is passed back unchanged.
  if (const Status host = NumericArrayResize(host::kTypeDouble, 1, &parameters,
                                             4 * static_cast<std::size_t>(count));
      host != 0) {
    return host;
  }
  // After the resize the dimension reads as the element count; overwriting it with count makes,
  // for example, 3 atoms read as 3 records holding 12 doubles.
  host::Sizes(parameters)[0] = count;
  return kOk;
}

// maxWindow > 0 becomes 2^k with k = trunc(log2(maxWindow) + 1), halved when it exceeds len.
std::int32_t NormaliseMaxWindow(std::int32_t maxWindow, std::int32_t len) {
  // Non-positive values pass through unchanged so that the pursuit applies its own default.
  if (maxWindow <= 0) return maxWindow;
  // Capped at twice the signal in 64 bits, so 2 * len cannot overflow for len near INT32_MAX.
  const std::int64_t capped = std::min<std::int64_t>(maxWindow, 2 * std::int64_t{len});
  // Dividing by ln 2 gives log2. Example: maxWindow 100 with len 64 gives log2(100) ≈ 6.64, k = 7,
  // window 128, then halved to 64 because 128 > 64. An exact power such as 64 gives k = 7, so with
  // len 1000 the window becomes 128.
  const auto k =
      static_cast<int>(std::trunc(std::log(static_cast<double>(capped)) / 0.6931471805599453 + 1));
  std::int64_t window = std::int64_t{1} << k;
  if (window > len) window /= 2;
  // The bound 2^30 keeps the shift result within int32.
  return static_cast<std::int32_t>(std::min<std::int64_t>(window, std::int64_t{1} << 30));
}

// The complex flag sets the element type of both the signal and the residual; coefficients are
// always complex and parameter records always double.
struct TransformCall {
  HostArrayHandle signal;
  PursuitSettings settings;
  double* energy;
  HostArrayHandle coefficients, parameters, residual;
  bool complex;
};

// Validates, fills defaults, sizes all three outputs, runs the real or complex pursuit, then
// shrinks the outputs to the atoms actually found.
Status Transform(const TransformCall& q) {
  const std::int32_t type = q.complex ? host::kTypeComplex : host::kTypeDouble;
  // Every failure path empties all three outputs and zeroes the energy, so a caller never sees
  // partial results from a failed call.
  const auto fail = [&](Status s) {
    host::EmptyHostArray(q.coefficients, host::kTypeComplex, 1);
    host::EmptyHostArray(q.parameters, host::kTypeDouble, 1);
    host::EmptyHostArray(q.residual, type, 1);
    if (q.energy != nullptr) *q.energy = 0.0;
    return s;
  };
  const std::int32_t len = RawDim(q.signal);
  PursuitSettings st = q.settings;
  // The checks run in this order, so an empty signal reports kSignalTooShort even when the atom
  // count or the extension is also invalid.
  if (len <= 0) return fail(kSignalTooShort);
  if (st.atomCount < 0) return fail(kNegativeAtomCount);
  if (!IsProducedExtension(st.extension)) return fail(kBadTableChoice);
  if (q.coefficients == nullptr || q.parameters == nullptr || q.residual == nullptr) {
    return fail(kSignalTooShort);
  }
  // Only negative values are replaced here: 15 iterations and a refresh width of 4.0.
  if (st.iterations < 0) st.iterations = 15;
  if (st.refreshWidth < 0) st.refreshWidth = 4.0;
  st.maxWindow = NormaliseMaxWindow(st.maxWindow, len);

  // The residual is sized first, then the coefficients and the parameter records; the first host
  // failure stops the call and empties everything.
  if (const Status h = host::ResizeHostArray(q.residual, type, {len}); h != kOk) return fail(h);
  if (const Status h = host::ResizeHostArray(q.coefficients, host::kTypeComplex, {st.atomCount});
      h != kOk) {
    return fail(h);
  }
  if (const Status h = ResizeParameters(q.parameters, st.atomCount); h != kOk) return fail(h);

  // Element pointers only now: the residual may be the signal's own array, moved by its resize.
  PursuitOutput out;
  out.coefficients = host::Elements<double>(q.coefficients, host::kTypeComplex, 1);
  out.parameters = host::Elements<double>(q.parameters, host::kTypeDouble, 1);
  out.residual = host::Elements<double>(q.residual, type, 1);
  const auto* x = host::Elements<const double>(q.signal, type, 1);
  const Status s =
      q.complex ? ComplexAdaptivePursuit(x, len, st, &out) : RealAdaptivePursuit(x, len, st, &out);
  if (s != kOk) return fail(s);
  // The pursuit may stop early. Example: 10 atoms requested and 6 found leaves 6 coefficients and
  // 6 parameter records.
  if (out.atoms < st.atomCount) {
    if (const Status h = host::ResizeHostArray(q.coefficients, host::kTypeComplex, {out.atoms});
        h != kOk) {
      return fail(h);
    }
    if (const Status h = ResizeParameters(q.parameters, out.atoms); h != kOk) return fail(h);
  }
  // The energy is written only on success; fail otherwise sets it to 0.
  if (q.energy != nullptr) *q.energy = out.energy;
  return kOk;
}

// The output alone is emptied on failure, and the inputs are only read.
Status Expansion(HostArrayHandle parameters, HostArrayHandle coefficients, std::int32_t length,
                 HostArrayHandle out, bool complex) {
  const std::int32_t type = complex ? host::kTypeComplex : host::kTypeDouble;
  const auto fail = [&](Status s) {
    host::EmptyHostArray(out, type, 1);
    return s;
  };
  if (length <= 0) return fail(kSignalTooShort);
  const std::int32_t count = RawDim(parameters), coefficientCount = RawDim(coefficients);
  // Negative dimensions, zero records, fewer coefficients than records and an absent output all
  // give kSignalTooShort. Coefficients beyond the record count are ignored, because only count is
  // passed on.
  if (count < 0 || coefficientCount < 0) return fail(kSignalTooShort);
  if (count == 0) return fail(kSignalTooShort);
  if (coefficientCount < count || out == nullptr) return fail(kSignalTooShort);
  // Element pointers are taken only after the output is resized, because the resize may move the
  // output's block.
  if (const Status h = host::ResizeHostArray(out, type, {length}); h != kOk) return fail(h);
  const auto* p = host::Elements<const double>(parameters, host::kTypeDouble, 1);
  const auto* c = host::Elements<const double>(coefficients, host::kTypeComplex, 1);
  auto* y = host::Elements<double>(out, type, 1);
  const Status s = complex ? ComplexAdaptiveExpansion(p, c, count, length, y)
                           : RealAdaptiveExpansion(p, c, count, length, y);
  return s == kOk ? kOk : fail(s);
}

struct SpectrogramCall {
  HostArrayHandle parameters, coefficients;
  std::int32_t length, timeStep, bins;
  FrequencyZoom* zoom;
  bool real, centred;
  HostArrayHandle image;
};

Status AdaptiveSpectrogram(const SpectrogramCall& q) {
  const auto fail = [&](Status s) {
    host::EmptyHostArray(q.image, host::kTypeDouble, 2);
    return s;
  };
  if (q.timeStep <= 0) return fail(kTimeStepNotPositive);
  // bins & (bins - 1) is zero only for powers of two. For example, 12 & 11 = 8, so 12 bins are
  // refused.
  if (q.bins <= 0 || (q.bins & (q.bins - 1)) != 0) return fail(kBinsNotPowerOfTwo);
  // The atom count is the shorter of the two arrays, so extra entries in the longer one are
  // unused; an absent array gives 0 and the call is refused.
  const std::int32_t atoms = std::min(RawDim(q.parameters), RawDim(q.coefficients));
  if (atoms <= 0) return fail(kSignalTooShort);
  FrequencyZoom none{1, 0, 0};
  // Without a caller record the local default is normalised instead, and nothing is reported back.
  FrequencyZoom& z = q.zoom != nullptr ? *q.zoom : none;
  const std::int64_t zoom = z.zoom <= 0 ? 1 : z.zoom;
  // The refined axis must be countable in the record's int32 fields.
  if (std::int64_t{q.bins} * zoom > INT32_MAX) return fail(kBinsNotPowerOfTwo);
  const std::int64_t circle = std::int64_t{q.bins} * zoom;
  // B is the length of the usable axis: half the circle for a real signal. Example: 64 bins with
  // zoom 4 give a circle of 256, so B = 128 when real.
  const std::int64_t B = q.real ? circle >> 1 : circle;
  // firstBin is scaled by zoom. Example: B = 128 and firstBin 10 give first = 40; a binCount of
  // 100 would end at 140 > 128, so count is cut to 88. An out-of-range first resets to 0 with the
  // whole axis.
  std::int64_t first = std::int64_t{z.firstBin} * zoom;
  std::int64_t count = z.binCount;
  bool reset = false;
  if (first >= B || first < 0) {
    first = 0;
    reset = true;
  }
  if (reset || first + count > B || count <= 0) count = B - first;
  // The normalised values are written back into the caller's record, which is how the host learns
  // the actual axis.
  z.zoom = static_cast<std::int32_t>(zoom);
  z.firstBin = static_cast<std::int32_t>(first);
  z.binCount = static_cast<std::int32_t>(count);

  // Rows are floor(length / timeStep), for example 1000 / 64 = 15, and 0 for a non-positive
  // length.
  const std::int32_t rows = q.length > 0 ? q.length / q.timeStep : 0;
  if (const Status h = host::ResizeHostArray(q.image, host::kTypeDouble, {rows, z.binCount});
      h != kOk) {
    return fail(h);
  }
  if (q.image == nullptr) return fail(kSignalTooShort);
  AdaptiveImageGeometry geo;
  geo.rows = rows;
  geo.timeStep = q.timeStep;
  // The renderer receives the full circle length; for a real signal it is rebuilt from the halved
  // axis.
  geo.P = q.real ? 2 * B : circle;
  geo.firstBin = z.firstBin;
  geo.binCount = z.binCount;
  geo.real = q.real;
  geo.centred = q.centred;
  const Status s =
      RenderAdaptiveSpectrogram(host::Elements<const double>(q.parameters, host::kTypeDouble, 1),
                                host::Elements<const double>(q.coefficients, host::kTypeComplex, 1),
                                atoms, geo, host::Elements<double>(q.image, host::kTypeDouble, 2));
  return s == kOk ? kOk : fail(s);
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

namespace {

// The scalar arguments are gathered into settings, and RunEntry turns the internal status into the
// exported code.
int32_t AdaptTrans(HostArrayHandle signal, int32_t chirpMode, int32_t extension, int32_t maxWindow,
                   double refreshWidth, int32_t iterations, int32_t atomCount, double* energy,
                   HostArrayHandle coefficients, HostArrayHandle parameters,
                   HostArrayHandle residual, bool complex) {
  PursuitSettings st;
  st.chirpMode = chirpMode;
  st.extension = extension;
  st.maxWindow = maxWindow;
  st.refreshWidth = refreshWidth;
  st.iterations = iterations;
  st.atomCount = atomCount;
  const TransformCall q{signal, st, energy, coefficients, parameters, residual, complex};
  return RunEntry([&] { return Transform(q); });
}

}  // namespace

// Identical to the complex entry except that the flag selects the real element type.
ZEL_EXPORT int32_t ZelReAdaptTransH(HostArrayHandle signal, int32_t chirpMode, int32_t extension,
                                    int32_t maxWindow, double refreshWidth, int32_t iterations,
                                    int32_t atomCount, double* energy, HostArrayHandle coefficients,
                                    HostArrayHandle parameters, HostArrayHandle residual) {
  return AdaptTrans(signal, chirpMode, extension, maxWindow, refreshWidth, iterations, atomCount,
                    energy, coefficients, parameters, residual, false);
}

ZEL_EXPORT int32_t ZelCxAdaptTransH(HostArrayHandle signal, int32_t chirpMode, int32_t extension,
                                    int32_t maxWindow, double refreshWidth, int32_t iterations,
                                    int32_t atomCount, double* energy, HostArrayHandle coefficients,
                                    HostArrayHandle parameters, HostArrayHandle residual) {
  return AdaptTrans(signal, chirpMode, extension, maxWindow, refreshWidth, iterations, atomCount,
                    energy, coefficients, parameters, residual, true);
}

// The real and complex expansions differ only in the flag that selects the output's element type.
ZEL_EXPORT int32_t ZelReAdaptExpanH(HostArrayHandle parameters, HostArrayHandle coefficients,
                                    int32_t length, HostArrayHandle out) {
  return RunEntry([&] { return Expansion(parameters, coefficients, length, out, false); });
}

ZEL_EXPORT int32_t ZelCxAdaptExpanH(HostArrayHandle parameters, HostArrayHandle coefficients,
                                    int32_t length, HostArrayHandle out) {
  return RunEntry([&] { return Expansion(parameters, coefficients, length, out, true); });
}

ZEL_EXPORT int32_t ZelAdaptSpExH(HostArrayHandle parameters, HostArrayHandle coefficients,
                                 int32_t length, int32_t timeStep, int32_t bins,
                                 FrequencyZoom* zoom, const uint8_t* real, HostArrayHandle image,
                                 uint8_t centred) {
  // real is read through its byte pointer by host::ByteFlag, while centred arrives as a byte by
  // value.
  const SpectrogramCall q{parameters, coefficients,         length,       timeStep, bins,
                          zoom,       host::ByteFlag(real), centred != 0, image};
  return RunEntry([&] { return AdaptiveSpectrogram(q); });
}
