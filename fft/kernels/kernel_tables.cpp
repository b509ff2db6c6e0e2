// The four kernel tables, indexed by radix: a null entry means the radix has no kernels and the
// plan hands it to the generic or Rader stage.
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

#undef ZEL_COMPLEX_ENTRY
#undef ZEL_COMPLEX_TWIDDLE_ENTRY
#undef ZEL_REAL_ENTRY
#undef ZEL_REAL_TWIDDLE_ENTRY

}  // namespace zel::fft
