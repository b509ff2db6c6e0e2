// The wavelet core's filter banks, multirate filters and transforms under any arguments: signal
// and filter lengths (the extension arrays sized to match or not), every extension mode and
// phase in range and out of it, levels, paths of any characters, output and length arrays too
// short or long enough. Buffers are exactly as long as the counts passed, so any read or write
// past them is reported.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "wavelet/wavra.h"

namespace {

std::vector<double> Values(zel::fuzz::FuzzInput& in, int32_t n) {
  std::vector<double> v(n > 0 ? n : 0);
  for (double& x : v) x = in.Double();
  return v;
}

double* Data(std::vector<double>& v) {
  return v.empty() ? nullptr : v.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  const int32_t n = in.Int(-1, 200), nLo = in.Int(-1, 12), nHi = in.Int(-1, 12);
  auto x = Values(in, n), lo = Values(in, nLo), hi = Values(in, nHi);
  int32_t extension = 0;
  (void)OutFilterLen(nLo, nHi, &extension);
  // The banks and transforms read L caller values on each side in mode 4 (their contract gives
  // no count); the decimation filter takes counts of its own, which may be anything.
  auto bankLeft = Values(in, extension), bankRight = Values(in, extension);
  const int32_t extLength = in.Int(0, 12);
  auto left = Values(in, extLength), right = Values(in, extLength);
  const int32_t mode = in.Int(-1, 7), phase = in.Int(-1, 3);
  const int32_t nOut = in.Int(0, 400);
  std::vector<double> out(nOut), out2(nOut);
  switch (in.Int(0, 6)) {
    case 0:
      (void)AnalysisFilterBank(Data(x), n, Data(lo), nLo, Data(hi), nHi, Data(bankLeft),
                               Data(bankRight), mode, phase, Data(out), nOut, Data(out2),
                               in.Int(0, nOut));
      break;
    case 1: {
      const int32_t nA = in.Int(0, n > 0 ? n : 0);
      auto detail = Values(in, nA);
      std::vector<double> result(2 * static_cast<size_t>(nA) + 16);
      (void)SynthesisFilterBank(Data(x), nA, Data(detail), nA, Data(lo), nLo, Data(hi), nHi, phase,
                                result.data());
      break;
    }
    case 2:
      (void)DecimationFilter(Data(x), n, Data(lo), nLo, Data(left), extLength, Data(right),
                             extLength, in.Int(-1, 5), phase, Data(out), nOut);
      break;
    case 3:
      (void)InterpolationFilter(Data(x), n, Data(lo), nLo, in.Int(-1, 5), phase, Data(out), nOut);
      break;
    case 4: {
      const int32_t levels = in.Int(-1, 8), lengthCount = in.Int(0, 12);
      std::vector<int32_t> lengths(lengthCount);
      if (DWT(Data(x), n, Data(lo), nLo, Data(hi), nHi, Data(bankLeft), Data(bankRight), levels,
              mode, phase, Data(out), nOut, lengths.data(), lengthCount) == 0) {
        std::vector<double> back(n > 0 ? n : 0);
        (void)invDWT(Data(out), nOut, lengths.data(), lengthCount, Data(lo), nLo, Data(hi), nHi,
                     phase, Data(back), in.Int(0, n > 0 ? n : 0));
      }
      break;
    }
    default: {
      const int32_t pathLen = in.Int(-1, 6);
      std::vector<char> path(pathLen > 0 ? pathLen : 0);
      for (char& c : path)
        c = in.Int(0, 3) == 3 ? static_cast<char>(in.Take<uint8_t>()) : '0' + in.Int(0, 1);
      const int32_t lengthCount = in.Int(0, 10);
      std::vector<int32_t> lengths(lengthCount);
      if (ArbitraryDWT(Data(x), n, path.data(), pathLen, Data(lo), nLo, Data(hi), nHi,
                       Data(bankLeft), Data(bankRight), mode, phase, Data(out), nOut, Data(out2),
                       nOut, lengths.data(), lengthCount) == 0) {
        std::vector<double> back(n > 0 ? n : 0);
        (void)ArbitraryInvDWT(Data(out), nOut, Data(out2), nOut, lengths.data(), lengthCount,
                              path.data(), pathLen, Data(lo), nLo, Data(hi), nHi, phase, Data(back),
                              in.Int(0, n > 0 ? n : 0));
      }
      break;
    }
  }
  return 0;
}
