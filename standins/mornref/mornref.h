/* Stand-in for the external reference library: handles that can be validated, locked per handle
 * and disposed, from any thread. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#pragma GCC visibility push(default)

/* A new live handle; 0 when none can be made. Handles are never reused. */
uint64_t ZelRefCreate(void);
/* Non-zero while the handle is live; 0 for a disposed or never-issued value. */
int32_t ZelRefIsValid(uint64_t handle);
/* Returns once the calling thread holds the handle's lock (not recursive). A handle that is not
 * live is not locked. Returns 0. */
int32_t ZelRefLock(uint64_t handle);
/* Releases the lock the calling thread took with ZelRefLock on this handle, even when the handle
 * was disposed meanwhile; otherwise does nothing. Returns 0. */
int32_t ZelRefUnlock(uint64_t handle);
/* The handle is no longer valid. A thread holding its lock still releases it with
 * ZelRefUnlock. Returns 0. */
int32_t ZelRefDispose(uint64_t handle);

#pragma GCC visibility pop
#ifdef __cplusplus
}
#endif
