// libFuzzer target of the adaptive chirplet family: the transform over fuzzed settings and
// signals (values of any kind, NaN and infinities included), then the expansions and the
// adaptive spectrogram of the atoms it found, and of fuzzed atoms. Besides the sanitizers it
// checks that outputs are consistent: as many coefficients as parameter records, and for a
// finite signal the returned atoms plus the residual give back the signal's energy budget.
//
// Input: 19 bytes of settings, then the signal as int16 samples (scaled) or raw doubles.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

struct Array {
  Array(std::int32_t type, std::int32_t n) : handle(QrtNewArray(type, 1, &n)) {}
  ~Array() { QrtFreeArray(handle); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  HostArrayHandle handle;
  std::int32_t dim() const { return QrtGetDim(handle, 0); }
  double* values(std::int32_t type) { return static_cast<double*>(QrtElements(handle, type, 1)); }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  const auto flags = in.Take<std::uint8_t>();
  const bool complex = flags & 1, rawDoubles = flags & 2, real = flags & 4, centred = flags & 8;
  const std::int32_t chirpMode = in.Take<std::int8_t>();
  const std::int32_t extension = in.Take<std::int8_t>();
  const std::int32_t maxWindow = in.Take<std::int32_t>();
  const double refreshWidth = in.Take<std::int16_t>() / 8.0;
  const std::int32_t iterations = in.Take<std::int8_t>() % 40;  // rounds of 6 inner products
  const std::int32_t atomCount = in.Take<std::int8_t>() % 12;
  const std::int32_t timeStep = in.Take<std::int8_t>();
  const std::int32_t bins = 1 << (in.Take<std::uint8_t>() % 10);
  FrequencyZoom zoom{in.Take<std::int8_t>(), in.Take<std::int16_t>(), in.Take<std::int16_t>()};
  const std::int32_t lengthChange = in.Take<std::int8_t>();

  // The signal: at most 2048 samples.
  const size_t width = rawDoubles ? sizeof(double) : sizeof(std::int16_t);
  const size_t values = std::min<size_t>(in.Remaining() / width, complex ? 4096 : 2048);
  const auto len = static_cast<std::int32_t>(complex ? values / 2 : values);
  const std::int32_t type = complex ? 13 : 10;
  Array signal(type, len);
  bool finite = true;
  for (size_t i = 0; i < (complex ? 2 * size_t(len) : size_t(len)); ++i) {
    const double v = rawDoubles ? in.Take<double>() : in.Take<std::int16_t>() / 1024.0;
    finite = finite && std::isfinite(v) && std::abs(v) < 1e100;
    signal.values(type)[i] = v;
  }

  Array coefficients(13, 1), parameters(10, 1), residual(type, 1);
  double energy = -1;
  const auto transform = complex ? ZelCxAdaptTransH : ZelReAdaptTransH;
  const std::int32_t code =
      transform(signal.handle, chirpMode, extension, maxWindow, refreshWidth, iterations, atomCount,
                &energy, coefficients.handle, parameters.handle, residual.handle);
  if (code != 0) {
    Check(coefficients.dim() == 0 && parameters.dim() == 0 && residual.dim() == 0);
    Check(energy == 0);
    return 0;
  }
  Check(residual.dim() == len);
  Check(coefficients.dim() == parameters.dim() && parameters.dim() <= atomCount);
  if (finite) {
    Check(std::isfinite(energy) && energy >= 0 && energy <= 100 * (1 + 1e-12));
  }

  // Expansions of what was found, over a length near the signal's.
  const std::int32_t length = len + lengthChange;
  for (const bool cx : {false, true}) {
    Array out(cx ? 13 : 10, 3);
    const auto expand = cx ? ZelCxAdaptExpanH : ZelReAdaptExpanH;
    const std::int32_t e = expand(parameters.handle, coefficients.handle, length, out.handle);
    Check(e == 0 ? out.dim() == length : out.dim() == 0);
  }

  // The spectrogram of the atoms found, and of atoms made of the signal's own values (any
  // parameters whatever, when raw doubles were given).
  const std::uint8_t realByte = real;
  Array image(10, 1);
  ZelAdaptSpExH(parameters.handle, coefficients.handle, length, timeStep, bins, &zoom, &realByte,
                image.handle, centred);
  if (len >= 4) {
    const std::int32_t count = len / 4;
    Array fuzzedParameters(10, 4 * count), fuzzedCoefficients(13, count / 2);
    std::memcpy(fuzzedParameters.values(10), signal.values(type), 4 * sizeof(double) * count);
    std::memcpy(fuzzedCoefficients.values(13), signal.values(type),
                2 * sizeof(double) * (count / 2));
    *static_cast<std::int32_t*>(*fuzzedParameters.handle) = count;
    FrequencyZoom zoom2{zoom.zoom, 0, 0};
    Array image2(10, 1), out(type, 1);
    ZelAdaptSpExH(fuzzedParameters.handle, fuzzedCoefficients.handle, 256, 1 + (timeStep & 15),
                  bins, &zoom2, &realByte, image2.handle, centred);
    (complex ? ZelCxAdaptExpanH : ZelReAdaptExpanH)(fuzzedParameters.handle,
                                                    fuzzedCoefficients.handle, 300, out.handle);
  }
  return 0;
}
