/* libwavrahost: the wavelet core on the host's arrays. Every entry point reads lengths and
 * elements from host array handles, sizes its outputs through the host's NumericArrayResize
 * (found at run time in the host run-time module, see SetQRTModule) and returns 0, or a code:
 * an invalid argument c of the wavelet core or of the wrapper as -(42200 + c), a host resize
 * failure r as -(42200 + r), and the numerical core's negative codes (-20001 out of memory)
 * unchanged. On failure an entry point leaves its outputs empty (size 0). */
#ifndef ZEL_WAVELETHOST_WAVRAHOST_H
#define ZEL_WAVELETHOST_WAVRAHOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZEL_HOST_ARRAY_HANDLE_DEFINED
#define ZEL_HOST_ARRAY_HANDLE_DEFINED
typedef void** HostArrayHandle;
#endif

/* The module (a handle from dlopen) in which to look for the host's NumericArrayResize before
 * any other; null clears it. Returns module. Has no effect once the function is bound (at the
 * first entry point that sizes an output). */
void* SetQRTModule(void* module);

/* Multirate filters on DoubleArray1D handles.
 * Decimation: out gets ceil((length(left) + n - phase) / factor) values of DecimationFilter.
 *   n < 1 -> -42201; factor < 2 -> -42213; length(h) < 1 -> -42218; phase outside
 *   0 .. factor-1 -> -42215.
 * Interpolation: out gets n factor - length(h) + 1 + phase values of InterpolationFilter.
 *   n < 1 -> -42201; factor < 2 -> -42214; length(h) < 1 -> -42218; phase outside
 *   0 .. factor-1 -> -42215; a negative output length -> -42201.
 * Polyphase: out[i] = sum_j h[j] x[start + i - j step], i < count, positions outside x counting
 *   as 0, a negative start as 0. n < 1 -> -42201; length(h) < 1 -> -42218; count < 1 returns 0
 *   with out as it was. */
int32_t ZelDecimationFilterH(HostArrayHandle x, HostArrayHandle h, HostArrayHandle left,
                             HostArrayHandle right, int32_t factor, int32_t phase,
                             HostArrayHandle out);
int32_t ZelInterpolationFilterH(HostArrayHandle x, HostArrayHandle h, int32_t factor, int32_t phase,
                                HostArrayHandle out);
int32_t ZelPolyPhaseFilterH(HostArrayHandle x, HostArrayHandle h, int32_t start, int32_t step,
                            int32_t count, HostArrayHandle out);

#ifdef __cplusplus
}
#endif

#endif
