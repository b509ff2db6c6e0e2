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

/* Two DoubleArray1D handles: as a filter pair, the lowpass filter first. */
typedef struct {
  HostArrayHandle first, second;
} HostArrayPair;

/* The user's wavelet for the CWT: its sampling interval and its samples (the first field is not
 * read). */
typedef struct {
  uint64_t unused;
  double interval;
  HostArrayHandle samples;
} UserWaveletRecord;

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

/* Two-dimensional filter banks on DoubleArray2D handles (rows, columns), filters lo and hi as
 * DoubleArray1D. Analysis: four sub-images of ceil((L + rows - phase)/2) x
 * ceil((L + columns - phase)/2), L = OutFilterLen(lo, hi): lowpass-lowpass, lowpass along rows
 * and highpass along columns, highpass then lowpass, highpass-highpass. An empty image -> -42201,
 * an empty filter -> -42218, phase outside 0..1 -> -42215, mode 4 -> -42204.
 * Synthesis: the sub-images share the size R x K of the last non-empty one (an empty one stands
 * for zeros; none, or sub-images of other sizes -> -42225); the (2R - L + phase) x
 * (2K - L + phase) result is cropped to rows x columns when those lie within it. An empty filter
 * -> -42218, phase outside 0..1 -> -42216. */
int32_t ZelAnalysisFilterBank2DH(HostArrayHandle image, HostArrayHandle lo, HostArrayHandle hi,
                                 int32_t mode, int32_t phase, HostArrayHandle out1,
                                 HostArrayHandle out2, HostArrayHandle out3, HostArrayHandle out4);
int32_t ZelSynthesisFilterBank2DH(HostArrayHandle sub1, HostArrayHandle sub2, HostArrayHandle sub3,
                                  HostArrayHandle sub4, HostArrayHandle lo, HostArrayHandle hi,
                                  int32_t phase, int32_t rows, int32_t columns,
                                  HostArrayHandle out);

/* Continuous wavelet transform of x at the scales given: out is (n / step) x (scale count), a
 * step below 1 or above n counting as 1; wavelet receives the grid and the integrated wavelet
 * (1024 values, or the user's sample count for type 3). An empty x -> -42201; a user wavelet
 * without samples or with an interval <= 0 -> -42230; the core's codes mapped. */
int32_t ZelConWaveletTransformH(HostArrayHandle x, int32_t waveletType,
                                const UserWaveletRecord* user, HostArrayHandle scales, int32_t step,
                                HostArrayHandle out, HostArrayPair* wavelet);

/* Scaling function (first) and wavelet (second) of the filter pair by the cascade, iterations
 * times, and their sample spacing in *step (0 on failure). An empty filter -> -42218; iterations
 * below 1, or a grid past 2^31 - 1 samples -> -42217. */
int32_t ZelMotherWavScalingH(const HostArrayPair* filters, int32_t iterations,
                             HostArrayHandle first, HostArrayHandle second, double* step);

/* Denoising of x into out (n values) with DeNoise1D of the wavelet core. An empty x -> -42201, an
 * empty filter -> -42218, levels < 0 -> -42212, phase outside 0..1 -> -42216. */
int32_t ZelDeNoise1DH(HostArrayHandle x, int32_t levels, int32_t thresholdRule, int32_t softOrHard,
                      int32_t rescaling, int32_t mode, const HostArrayPair* analysis,
                      const HostArrayPair* synthesis, int32_t phase, int16_t coefficientSet,
                      HostArrayHandle out);

/* The coefficient file at path (NUL-terminated) into two filter pairs; on a failure to read it
 * the pairs stay as they were (-42228 no file, -42229 cut short); a failure to size them leaves
 * all four empty. */
int32_t ZelReadCoeffMoxH(const char* path, HostArrayPair* firstPair, HostArrayPair* secondPair);

/* The numbers of a text (UInt8Array1D) with one separator between them and the decimal
 * separator written as "," (toComma 1) or "." (any other value), into out (UInt8Array1D). */
int32_t StringConvertH(HostArrayHandle text, int32_t toComma, HostArrayHandle out);

/* Packet references: a wavelet-packet decomposition (see wavra.h) kept between calls behind a
 * reference, the address of an object of this library, passed as a 64-bit value. A reference is
 * made holding the root alone with no coefficients and stays valid until it is deleted; calls on
 * one reference are serialised, calls on different references run independently. Every entry
 * but make returns -42226 for a reference that is null, was deleted or was never made (such a
 * value is never read as an address; but once a newer reference has been given the same
 * address, the old value names the newer one, so a reference is not used after its deletion).
 * A node address is read for its depth and position; its index is recomputed as
 * 2^depth - 1 + position.
 *
 * Make: stores the new reference in *out and returns 0; returns 26 (unmapped) when no reference
 *   can be made (out null, memory short or no handle from the reference library), *out as it
 *   was.
 * Delete: frees the object; the reference is dead from then on.
 * Decomposition: rebuilds the tree to depth from x with the filter pairs (lowpass first), the
 *   extension mode, entropy type and parameter, as WPacketDecomposition1D. n < 1 -> -42201;
 *   depth < 0 -> -42212; dead reference -> -42226; then the core's codes mapped.
 * Split / Join: WPacketSplit1D / WPacketJoin1D at the node (dead reference first).
 * Reconstruction: joins the whole tree (it becomes the root alone) and returns the signal in
 *   out; the root alone -> -42220.
 * ReadCoeff: the terminal node's coefficients into out. Index < 0 -> -42219; dead reference;
 *   not a terminal node -> -42221.
 * WriteCoeff: values over the terminal node's coefficients; the node's entropy is kept as it
 *   was. Index < 0 -> -42219; dead reference; not terminal -> -42221; a count other than the
 *   node's length -> -42225, nothing written.
 * ReadEntropy: *value = the node's stored entropy (NaN if never computed). Dead reference;
 *   index < 0 or past the entropy store -> -42219.
 * ReadTreeStr: out (an Int32Array1D: int32 length, int32 values from offset 4) gets the terminal
 *   nodes' indices in store order.
 * A host resize failure r returns -(42200 + r). Outputs are left empty on failure. */
#ifndef ZEL_PACKET_NODE_ADDRESS_DEFINED
#define ZEL_PACKET_NODE_ADDRESS_DEFINED
typedef struct {
  int32_t depth;
  int32_t position;
  int32_t index;
} PacketNodeAddress;
#endif

int32_t ZelWPacketRefMakeH(uint64_t* out);
int32_t ZelWPacketRefDeleteH(uint64_t obj);
int32_t ZelWPacketDecomposition1DH(uint64_t obj, HostArrayHandle x, int32_t depth, int32_t mode,
                                   int32_t entropyType, double entropyParam,
                                   const HostArrayPair* synthesisPair,
                                   const HostArrayPair* analysisPair);
int32_t ZelWPacketSplit1DH(uint64_t obj, const PacketNodeAddress* node);
int32_t ZelWPacketJoin1DH(uint64_t obj, const PacketNodeAddress* node);
int32_t ZelWPacketReconstruction1DH(uint64_t obj, HostArrayHandle out);
int32_t ZelWPacketReadCoeffH(uint64_t obj, const PacketNodeAddress* node, HostArrayHandle out);
int32_t ZelWPacketWriteCoeffH(uint64_t obj, HostArrayHandle values, const PacketNodeAddress* node);
int32_t ZelWPacketReadEntropyH(uint64_t obj, const PacketNodeAddress* node, double* value);
int32_t ZelWPacketReadTreeStrH(uint64_t obj, HostArrayHandle out);

#ifdef __cplusplus
}
#endif

#endif
