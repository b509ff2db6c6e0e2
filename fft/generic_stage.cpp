// The generic odd-prime stage: a direct DFT for the primes without kernels that are too small
// for Rader's algorithm to pay (23 and 47). Inputs j and p-j are paired and outputs k and p-k
// come out together, so each output pair costs (p-1)/2 complex products; the products of
// neighbouring outputs are vectors (generic_dft.h).
#include "fft/generic_dft.h"

namespace zel::fft {

#if ZEL_FFT_PAIRED_LANES
using PortableLanes = kernels::Pair;
#else
using PortableLanes = double;
#endif

namespace {
constexpr GenericDFTs kPortableGenericDFTs{GenericComplexDFTLanes<PortableLanes>,
                                           GenericRealDFTLanes<PortableLanes>};
}  // namespace

Status BuildGenericStage(FFTStage* stage, std::int32_t p, VectorLevel level) noexcept {
  // cos and -sin of 2 pi i/p, i < p, then row j-1 of each table holds those of jk mod p for
  // k = 1..(p-1)/2, padded with zeros to a multiple of four outputs.
  double cosines[kGenericMaxPrime], sines[kGenericMaxPrime];
  cosines[0] = 1;
  sines[0] = 0;
  FillUnitCircle(1, p, p - 1, cosines + 1, sines + 1, 1);
  const std::int32_t half = (p - 1) / 2;
  const std::int32_t row = (half + 3) / 4 * 4;
  const std::size_t size = std::size_t(half) * std::size_t(row);
  stage->genericCos = Buffer<double>::Allocate(size);
  if (!stage->genericCos) return kNoMemory;
  stage->genericSin = Buffer<double>::Allocate(size);
  if (!stage->genericSin) return kNoMemory;
  for (std::int32_t j = 1; j <= half; ++j) {
    for (std::int32_t k = 1; k <= row; ++k) {
      const std::size_t at = std::size_t(j - 1) * std::size_t(row) + std::size_t(k - 1);
      const std::int32_t index = (j * k) % p;
      stage->genericCos[at] = k <= half ? cosines[index] : 0.0;
      stage->genericSin[at] = k <= half ? sines[index] : 0.0;
    }
  }
  stage->genericRow = row;
  const GenericDFTs* wide = WideGenericDFTs();
  stage->genericDFTs = HasFourLanes(level) && wide != nullptr ? wide : &kPortableGenericDFTs;
  return kOk;
}

void GenericComplexDFT(const FFTStage& stage, std::int32_t p, const double* inRe,
                       const double* inIm, std::ptrdiff_t is, double* outRe, double* outIm,
                       std::ptrdiff_t os) noexcept {
  stage.genericDFTs->complex(stage, p, inRe, inIm, is, outRe, outIm, os);
}

void GenericRealDFT(const FFTStage& stage, std::int32_t p, const double* in, std::ptrdiff_t is,
                    double* out, std::ptrdiff_t os) noexcept {
  stage.genericDFTs->real(stage, p, in, is, out, os);
}

}  // namespace zel::fft
