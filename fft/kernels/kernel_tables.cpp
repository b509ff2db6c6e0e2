// The four kernel tables, indexed by radix: a null entry means the radix has no kernels and the
// plan hands it to the generic or Rader stage. Builds with four-lane kernels (ZEL_FFT_AVX2_KERNELS,
// set by the build on x86-64) have a second set, the same but where a radix has four-lane ones,
// whose twiddle kernels read the four-lane twiddle layout.
#include <array>

#include "fft/kernels/kernels.h"
#include "fft/kernels/radix_kernels.h"

namespace zel::fft {

#define ZEL_COMPLEX_ENTRY(p) &kernels::ComplexKernel##p
#define ZEL_COMPLEX_TWIDDLE_ENTRY(p) &kernels::ComplexTwiddleKernel##p
#define ZEL_REAL_ENTRY(p) &kernels::RealKernel##p
#define ZEL_REAL_TWIDDLE_ENTRY(p) &kernels::RealTwiddleKernel##p

constinit const ComplexKernel kComplexKernels[kKernelTableSize] = {
    ZEL_FFT_KERNEL_TABLE_ROWS(ZEL_COMPLEX_ENTRY, nullptr)};
constinit const ComplexTwiddleKernel kComplexTwiddleKernels[kKernelTableSize] = {
    ZEL_FFT_KERNEL_TABLE_ROWS(ZEL_COMPLEX_TWIDDLE_ENTRY, nullptr)};
constinit const RealKernel kRealKernels[kKernelTableSize] = {
    ZEL_FFT_KERNEL_TABLE_ROWS(ZEL_REAL_ENTRY, nullptr)};
constinit const RealTwiddleKernel kRealTwiddleKernels[kKernelTableSize] = {
    ZEL_FFT_KERNEL_TABLE_ROWS(ZEL_REAL_TWIDDLE_ENTRY, nullptr)};

// The row list has exactly one entry per radix 0..43: a short list would otherwise leave the
// last radices silently null and shift nothing into view.
#define ZEL_ROW_MARK(p) p
constexpr int kRowMarks[] = {ZEL_FFT_KERNEL_TABLE_ROWS(ZEL_ROW_MARK, 0)};
static_assert(sizeof(kRowMarks) / sizeof(kRowMarks[0]) == kKernelTableSize);
#undef ZEL_ROW_MARK

namespace {

constinit const bool kNoFourLaneTwiddles[kKernelTableSize] = {};
constinit const KernelTables kPlainTables{kComplexKernels, kComplexTwiddleKernels, kRealKernels,
                                          kRealTwiddleKernels, kNoFourLaneTwiddles};

#if ZEL_FFT_AVX2_KERNELS
#define ZEL_AVX2_COMPLEX(p) table[p] = &kernels::ComplexKernel##p##Avx2;
#define ZEL_AVX2_COMPLEX_TWIDDLE(p) table[p] = &kernels::ComplexTwiddleKernel##p##Avx2;
#define ZEL_AVX2_REAL(p) table[p] = &kernels::RealKernel##p##Avx2;
#define ZEL_AVX2_REAL_TWIDDLE(p) table[p] = &kernels::RealTwiddleKernel##p##Avx2;

// The table of one kernel shape at the AVX2 level: the plain entries, with the four-lane
// radices replaced.
#define ZEL_AVX2_TABLE(name, Kernel, ENTRY, AVX2_ENTRY)                                    \
  constinit const std::array<Kernel, kKernelTableSize> name = [] {                         \
    std::array<Kernel, kKernelTableSize> table{ZEL_FFT_KERNEL_TABLE_ROWS(ENTRY, nullptr)}; \
    ZEL_FFT_AVX2_KERNEL_RADICES(AVX2_ENTRY)                                                \
    return table;                                                                          \
  }();

ZEL_AVX2_TABLE(kAvx2Complex, ComplexKernel, ZEL_COMPLEX_ENTRY, ZEL_AVX2_COMPLEX)
ZEL_AVX2_TABLE(kAvx2ComplexTwiddle, ComplexTwiddleKernel, ZEL_COMPLEX_TWIDDLE_ENTRY,
               ZEL_AVX2_COMPLEX_TWIDDLE)
ZEL_AVX2_TABLE(kAvx2Real, RealKernel, ZEL_REAL_ENTRY, ZEL_AVX2_REAL)
ZEL_AVX2_TABLE(kAvx2RealTwiddle, RealTwiddleKernel, ZEL_REAL_TWIDDLE_ENTRY, ZEL_AVX2_REAL_TWIDDLE)

#define ZEL_AVX2_MARK(p) table[p] = true;
constinit const std::array<bool, kKernelTableSize> kAvx2FourLaneTwiddles = [] {
  std::array<bool, kKernelTableSize> table{};
  ZEL_FFT_AVX2_KERNEL_RADICES(ZEL_AVX2_MARK)
  return table;
}();
#undef ZEL_AVX2_MARK

constinit const KernelTables kAvx2Tables{kAvx2Complex.data(), kAvx2ComplexTwiddle.data(),
                                         kAvx2Real.data(), kAvx2RealTwiddle.data(),
                                         kAvx2FourLaneTwiddles.data()};

#undef ZEL_AVX2_COMPLEX
#undef ZEL_AVX2_COMPLEX_TWIDDLE
#undef ZEL_AVX2_REAL
#undef ZEL_AVX2_REAL_TWIDDLE
#undef ZEL_AVX2_TABLE
#endif

}  // namespace

const KernelTables& KernelTablesFor(VectorLevel level) noexcept {
#if ZEL_FFT_AVX2_KERNELS
  if (level == VectorLevel::kAvx2Fma) return kAvx2Tables;
#else
  static_cast<void>(level);
#endif
  return kPlainTables;
}

std::size_t FourLaneTwiddleCount(std::int64_t p, std::int64_t m) noexcept {
  const std::int64_t groups = (m + 3) / 4;
  return std::size_t(groups * 4 * (p - 1));
}

void LayOutFourLaneTwiddles(const double* plain, double* out, std::int64_t p, std::int64_t m,
                            double one) noexcept {
  const std::size_t count = FourLaneTwiddleCount(p, m);
  for (std::size_t i = 0; i < count; ++i) out[i] = 0.0;
  for (std::int64_t r = 1; r < p; ++r) out[(r - 1) * 4] = one;
  for (std::int64_t j = 1; j < m; ++j) {
    const std::int64_t l = j % 4;
    double* column = out + (j - l) * (p - 1) + l;
    const double* from = plain + (j - 1) * (p - 1);
    for (std::int64_t r = 1; r < p; ++r) column[(r - 1) * 4] = from[r - 1];
  }
}

#undef ZEL_COMPLEX_ENTRY
#undef ZEL_COMPLEX_TWIDDLE_ENTRY
#undef ZEL_REAL_ENTRY
#undef ZEL_REAL_TWIDDLE_ENTRY

}  // namespace zel::fft
