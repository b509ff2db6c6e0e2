/* A host program of the installed libraries: one call into each, built by the install test
 * through find_package(zel) and through pkg-config. Exits 0 when every call gives what it
 * should, else names the failed calls and exits 1. */
#define _POSIX_C_SOURCE 200809L

#include <chirpa.h>
#include <mornref.h>
#include <qrt.h>
#include <stdio.h>
#include <wavra.h>
#include <wavrahost.h>

static int failures = 0;

static void Check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

int main(void) {
  /* libchirpa: an analysis object made and disposed. */
  uintptr_t ref = 0;
  Check(ZelCreateRefH(&ref) == 0 && ref != 0, "ZelCreateRefH");
  Check(ZelDisposeRefH(ref) == 0, "ZelDisposeRefH");

  /* libwavra: filters of 4 and 6 taps share the length 6, so signals are extended by 5. */
  int32_t extLen = -1;
  Check(OutFilterLen(4, 6, &extLen) == 0 && extLen == 5, "OutFilterLen");

  /* libqrt: a 3 x 4 double array (type code 10) made, read and freed. */
  const int64_t live = QrtLiveArrays();
  const int32_t dims[2] = {3, 4};
  HostArrayHandle array = QrtNewArray(10, 2, dims);
  Check(array != NULL && QrtGetDim(array, 0) == 3 && QrtGetDim(array, 1) == 4, "QrtNewArray");
  Check(QrtLiveArrays() == live + 1, "QrtLiveArrays");
  QrtFreeArray(array);
  Check(QrtLiveArrays() == live, "QrtFreeArray");

  /* libmornref: a handle is valid until disposed. */
  const uint64_t handle = ZelRefCreate();
  Check(handle != 0 && ZelRefIsValid(handle), "ZelRefCreate");
  Check(ZelRefDispose(handle) == 0 && !ZelRefIsValid(handle), "ZelRefDispose");

  /* libwavrahost: the module override is set and cleared (the host function is not bound until
   * an entry point sizes an output). */
  Check(SetQRTModule(&extLen) == &extLen && SetQRTModule(NULL) == NULL, "SetQRTModule");

  if (failures == 0) printf("every library answered\n");
  return failures == 0 ? 0 : 1;
}
