// Region masks driven by arbitrary bytes: a small levels image, a mask (labels possibly past the
// thresholds' count), thresholds, a click anywhere (outside the image too) in any mode, with the
// outputs apart from the inputs or the inputs themselves (the edit is then made in place), then
// the edited mask applied to an analysis object of kind 1, 2 or 3. The calls must return 0 and
// keep the mask's shape; when the input mask was consistent the edit keeps it so: every label at
// most the number of thresholds, and each of those labels present.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

// Bytes read in order; zeros once they run out.
struct Bytes {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

[[noreturn]] void Fail() {
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  // Rows up to 140 wide: the fills read sixteen pixels at a time and the passes over the whole
  // mask sixty-four, each with a remainder.
  const int32_t rows = 1 + in.Next() % 12, cols = 1 + in.Next() % 140;
  const int32_t count = in.Next() % 6;
  const int32_t mode = in.Next() % 3;
  const int32_t row = static_cast<int8_t>(in.Next()) % 16,
                col = static_cast<int8_t>(in.Next()) % 44;
  const double growFraction = (in.Next() - 64) / 64.0, shrinkFraction = (in.Next() - 64) / 64.0;
  const int32_t kind = 1 + in.Next() % 3;
  const uint8_t labelSpan = 1 + in.Next() % 8;  // past count + 1: an inconsistent mask
  const bool inPlace = in.Next() % 2 == 1;

  const int32_t dims[2] = {rows, cols};
  HostArrayHandle levels = QrtNewArray(2, 2, dims), mask = QrtNewArray(1, 2, dims);
  HostArrayHandle thresholds = QrtNewArray(10, 1, &count);
  const int32_t none[2] = {0, 0};
  HostArrayHandle maskOut = QrtNewArray(1, 2, none), thresholdsOut = QrtNewArray(10, 1, none);
  auto* level = static_cast<int16_t*>(QrtElements(levels, 2, 2));
  auto* label = static_cast<uint8_t*>(QrtElements(mask, 1, 2));
  bool consistent = true;
  for (int32_t p = 0; p < rows * cols; ++p) {
    level[p] = static_cast<int16_t>(in.Next() - 16);  // some levels below 1
    label[p] = in.Next() % labelSpan;
    consistent = consistent && label[p] <= count;
  }
  auto* t = static_cast<double*>(QrtElements(thresholds, 10, 1));
  for (int32_t k = 0; k < count; ++k) t[k] = in.Next();
  // The input as it came, to compare with when the edit is made in place.
  const std::vector<uint8_t> before(label, label + rows * cols);

  HostArrayHandle editedMask = inPlace ? mask : maskOut;
  HostArrayHandle editedThresholds = inPlace ? thresholds : thresholdsOut;
  if (ZelGetMaskH(levels, mask, thresholds, &row, &col, &growFraction, &shrinkFraction, mode,
                  editedMask, editedThresholds) != 0) {
    Fail();
  }
  if (QrtGetDim(editedMask, 0) != rows || QrtGetDim(editedMask, 1) != cols) Fail();
  const int32_t n = QrtGetDim(editedThresholds, 0);
  const auto* out = static_cast<const uint8_t*>(QrtElements(editedMask, 1, 2));
  if (consistent) {
    std::vector<bool> seen(256, false), seenBefore(256, false);
    for (int32_t p = 0; p < rows * cols; ++p) {
      if (out[p] > n) Fail();
      seen[out[p]] = true;
      seenBefore[before[p]] = true;
    }
    // Labels consecutive from 1 stay so.
    bool consecutiveBefore = true;
    for (int32_t L = 1; L <= count; ++L) consecutiveBefore = consecutiveBefore && seenBefore[L];
    for (int32_t L = 1; consecutiveBefore && L <= n; ++L) {
      if (!seen[L]) Fail();
    }
  } else if (std::memcmp(out, before.data(), before.size()) != 0 || n != count) {
    Fail();  // a mask with labels past the thresholds' count is left as it is
  }

  // Apply the edited mask to an object of another size.
  uintptr_t ref = 0;
  if (ZelCreateRefH(&ref) == 0) {
    const int32_t r = 1 + rows / 2, c = 2 + cols;
    const int32_t objectDims[2] = {r, c};
    HostArrayHandle real = QrtNewArray(10, 2, objectDims), complex = QrtNewArray(13, 2, objectDims);
    const int32_t info[7] = {0, 16, kind, 1, c, 0, -1};
    if (ZelSetDataH(ref, 0, real, complex, info) != 0) Fail();
    if (ZelBinanryMaskH(ref, editedMask) != 0) Fail();
    ZelDisposeRefH(ref);
    QrtFreeArray(real);
    QrtFreeArray(complex);
  }
  for (HostArrayHandle h : {levels, mask, thresholds, maskOut, thresholdsOut}) QrtFreeArray(h);
  return 0;
}
