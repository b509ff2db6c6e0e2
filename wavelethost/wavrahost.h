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
#ifndef ZEL_HOST_ARRAY_PAIR_DEFINED
#define ZEL_HOST_ARRAY_PAIR_DEFINED
typedef struct {
  HostArrayHandle first;
  HostArrayHandle second;
} HostArrayPair;
#endif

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
