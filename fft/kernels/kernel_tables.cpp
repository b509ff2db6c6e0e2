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
// The table of one kernel shape at a four-lane level: the plain entries, with the four-lane
// radices replaced by the variant's (suffix Avx2 or Avx512).
#define ZEL_WIDE_TABLE(name, Kernel, ENTRY)                                                \
  constinit const std::array<Kernel, kKernelTableSize> name = [] {                         \
    std::array<Kernel, kKernelTableSize> table{ZEL_FFT_KERNEL_TABLE_ROWS(ENTRY, nullptr)}; \
    ZEL_FFT_AVX2_KERNEL_RADICES(ZEL_WIDE_ENTRY_##Kernel)                                   \
    return table;                                                                          \
  }();

#define ZEL_WIDE_MARK(p) table[p] = true;
constinit const std::array<bool, kKernelTableSize> kFourLaneTwiddles = [] {
  std::array<bool, kKernelTableSize> table{};
  ZEL_FFT_AVX2_KERNEL_RADICES(ZEL_WIDE_MARK)
  return table;
}();
#undef ZEL_WIDE_MARK

// The four tables of one variant, and the KernelTables over them.
#define ZEL_WIDE_TABLES(suffix)                                                              \
  ZEL_WIDE_TABLE(k##suffix##Complex, ComplexKernel, ZEL_COMPLEX_ENTRY)                       \
  ZEL_WIDE_TABLE(k##suffix##ComplexTwiddle, ComplexTwiddleKernel, ZEL_COMPLEX_TWIDDLE_ENTRY) \
  ZEL_WIDE_TABLE(k##suffix##Real, RealKernel, ZEL_REAL_ENTRY)                                \
  ZEL_WIDE_TABLE(k##suffix##RealTwiddle, RealTwiddleKernel, ZEL_REAL_TWIDDLE_ENTRY)          \
  constinit const KernelTables k##suffix##Tables{                                            \
      k##suffix##Complex.data(), k##suffix##ComplexTwiddle.data(), k##suffix##Real.data(),   \
      k##suffix##RealTwiddle.data(), kFourLaneTwiddles.data()};

// One entry of a variant's table: ZEL_WIDE_SUFFIX, defined around each ZEL_WIDE_TABLES, names
// the variant's entry points.
#define ZEL_WIDE_ENTRY(kind, p) table[p] = &kernels::ZEL_FFT_WIDE_NAME(kind, p, ZEL_WIDE_SUFFIX);
#define ZEL_WIDE_ENTRY_ComplexKernel(p) ZEL_WIDE_ENTRY(ComplexKernel, p)
#define ZEL_WIDE_ENTRY_ComplexTwiddleKernel(p) ZEL_WIDE_ENTRY(ComplexTwiddleKernel, p)
#define ZEL_WIDE_ENTRY_RealKernel(p) ZEL_WIDE_ENTRY(RealKernel, p)
#define ZEL_WIDE_ENTRY_RealTwiddleKernel(p) ZEL_WIDE_ENTRY(RealTwiddleKernel, p)

#define ZEL_WIDE_SUFFIX Avx2
ZEL_WIDE_TABLES(Avx2)
#undef ZEL_WIDE_SUFFIX

#if ZEL_FFT_AVX512_KERNELS
#define ZEL_WIDE_SUFFIX Avx512
ZEL_WIDE_TABLES(Avx512)
#undef ZEL_WIDE_SUFFIX
#endif

#undef ZEL_WIDE_TABLE
#undef ZEL_WIDE_TABLES
#undef ZEL_WIDE_ENTRY
#undef ZEL_WIDE_ENTRY_ComplexKernel
#undef ZEL_WIDE_ENTRY_ComplexTwiddleKernel
#undef ZEL_WIDE_ENTRY_RealKernel
#undef ZEL_WIDE_ENTRY_RealTwiddleKernel
#endif

}  // namespace

const KernelTables& KernelTablesFor(VectorLevel level) noexcept {
#if ZEL_FFT_AVX512_KERNELS
  if (level == VectorLevel::kAvx512) return kAvx512Tables;
#endif
#if ZEL_FFT_AVX2_KERNELS
  // Without the AVX-512VL copy, its level runs the AVX2 one.
  if (HasFourLanes(level)) return kAvx2Tables;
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
