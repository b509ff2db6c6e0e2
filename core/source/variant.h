// Which library this copy of the numerical core is built into. The two builds differ only where
// the libraries' algorithms differ (the median; the robust polynomial fits).
#pragma once

#if defined(ZEL_CORE_VARIANT_CHIRPA) == defined(ZEL_CORE_VARIANT_WAVRA)
#error \
    "build the numerical core with exactly one of ZEL_CORE_VARIANT_CHIRPA, ZEL_CORE_VARIANT_WAVRA"
#endif

namespace zel {
#if defined(ZEL_CORE_VARIANT_CHIRPA)
inline constexpr bool kChirpaCore = true;
#else
inline constexpr bool kChirpaCore = false;
#endif
}  // namespace zel
