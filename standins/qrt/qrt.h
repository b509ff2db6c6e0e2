/* Stand-in for the host run-time: the host's array memory manager as the libraries see it
 * (NumericArrayResize, Min), plus what a host program or a test needs to make, read and free
 * host arrays, and a switch that makes a chosen resize fail. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#pragma GCC visibility push(default)

/* The same guarded definition stands in every public header that uses host arrays, so a C
 * host includes any of them together (C99 does not allow a typedef to be repeated). */
#ifndef ZEL_HOST_ARRAY_HANDLE_DEFINED
#define ZEL_HOST_ARRAY_HANDLE_DEFINED
typedef void** HostArrayHandle;
#endif

/* Exported so that a library looking for the host run-time among loaded modules finds it. */
extern const int32_t gQRTVersion;

/* Resizes (or, when *handle is null, creates) a host array block with room for numDims int32
 * sizes and count elements of typeCode (0-14). The handle itself is never replaced. Returns 0,
 * 1 for a bad type code or dimension count, 2 when out of memory (the old block untouched), or
 * the code set with QrtFailResize. Sizes are the caller's to write. */
int32_t NumericArrayResize(int32_t typeCode, int32_t numDims, HostArrayHandle* handle,
                           size_t count);
int32_t Min(int32_t a, int32_t b);

/* A new array of the given dimension sizes, elements zero-filled; null when out of memory. */
HostArrayHandle QrtNewArray(int32_t typeCode, int32_t numDims, const int32_t* dims);
/* Frees the handle and its block; null is ignored. */
void QrtFreeArray(HostArrayHandle handle);
/* Dimension d of the array (the int32 stored in the block). */
int32_t QrtGetDim(HostArrayHandle handle, int32_t d);
/* First element, for an array of typeCode with numDims dimensions. */
void* QrtElements(HostArrayHandle handle, int32_t typeCode, int32_t numDims);
/* The n-th resize from now on (n = 1: the next) fails with the given nonzero code; n <= 0
 * disarms. Per thread. */
void QrtFailResize(int32_t n, int32_t code);
/* 1 when the resize failure armed by the last QrtFailResize has happened, else 0. Per thread. */
int32_t QrtResizeFailureFired(void);
/* Handles created and not yet freed, over all threads. */
int64_t QrtLiveArrays(void);

#pragma GCC visibility pop
#ifdef __cplusplus
}
#endif
