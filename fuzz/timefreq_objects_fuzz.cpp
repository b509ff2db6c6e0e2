// Analysis objects and their rendering under any sequence of calls: create, set data of any kind
// and shape (values of any magnitude, NaN and infinities included), read it back, read its
// parameters, render it with any clip fractions, take its instantaneous-frequency curve, copy
// it, dispose it, and use it after disposal.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

constexpr int kSlots = 3;

void SetData(zel::fuzz::FuzzInput& in, uintptr_t ref) {
  const int32_t rows = in.Int(0, 6), cols = in.Int(0, 9);
  const bool complex = in.Take<uint8_t>() & 1;
  const int32_t dims[2] = {rows, cols};
  HostArrayHandle real = QrtNewArray(10, 2, dims), cx = QrtNewArray(13, 2, dims);
  const int32_t count = rows * cols * (complex ? 2 : 1);
  auto* values = static_cast<double*>(QrtElements(complex ? cx : real, complex ? 13 : 10, 2));
  for (int32_t j = 0; j < count; ++j) values[j] = in.Double();
  int32_t info[7];
  for (int32_t& word : info) word = in.Take<int32_t>();
  info[2] = in.Int(-1, 4);  // mostly the kinds there are
  (void)ZelSetDataH(ref, in.Int(0, 1), real, cx, info);
  QrtFreeArray(real);
  QrtFreeArray(cx);
}

void Render(zel::fuzz::FuzzInput& in, uintptr_t ref) {
  const int32_t none[2] = {0, 0};
  HostArrayHandle power = QrtNewArray(10, 2, none), image = QrtNewArray(5, 2, none);
  const uint8_t noImage = in.Int(0, 1), dB = in.Int(0, 1);
  const double top = in.Double(), bottom = in.Double();
  double time[2], frequency[2], value[2];
  (void)ZelGetGraphH(ref, in.Int(0, 1), &noImage, &dB, top, bottom, power, image, time, frequency,
                     value);
  QrtFreeArray(power);
  QrtFreeArray(image);
}

void GetData(zel::fuzz::FuzzInput& in, uintptr_t ref) {
  const int32_t none[2] = {0, 0};
  HostArrayHandle real = QrtNewArray(10, 2, none), cx = QrtNewArray(13, 2, none);
  (void)ZelGetDataH(ref, in.Int(0, 1), real, cx);
  int32_t rows, cols;
  ZelOrvoParams params;
  (void)ZelGetParamH(ref, in.Int(0, 1), &rows, &cols, &params);
  QrtFreeArray(real);
  QrtFreeArray(cx);
}

// The curve has one value per row, or none when the call fails.
void InstantFrequency(zel::fuzz::FuzzInput& in, uintptr_t ref) {
  const int32_t none = 0;
  HostArrayHandle out = QrtNewArray(10, 1, &none);
  int32_t timeStep = 0;
  const int32_t status = ZelInstantFreqH(ref, in.Double(), out, in.Int(0, 1) ? &timeStep : nullptr);
  int32_t rows = 0, cols = 0;
  if (status == 0 && (ZelGetSizeH(ref, &rows, &cols) != 0 || QrtGetDim(out, 0) != rows)) {
    __builtin_trap();
  }
  QrtFreeArray(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  uintptr_t refs[kSlots] = {};
  for (int step = 0; step < 16 && !in.Empty(); ++step) {
    uintptr_t& ref = refs[in.Int(0, kSlots - 1)];
    QrtFailResize(in.Int(0, 3), 2);  // now and then a host resize fails
    switch (in.Int(0, 6)) {
      case 0:
        if (ref == 0) (void)ZelCreateRefH(&ref);
        break;
      case 1:
        SetData(in, ref);
        break;
      case 2:
        GetData(in, ref);
        break;
      case 3:
        Render(in, ref);
        break;
      case 4:
        (void)ZelCopyRefH(ref, &refs[in.Int(0, kSlots - 1)]);
        break;
      case 5:
        (void)ZelDisposeRefH(ref);  // the number stays: later calls use a disposed reference
        break;
      case 6:
        InstantFrequency(in, ref);
        break;
    }
    QrtFailResize(0, 0);
  }
  for (uintptr_t ref : refs) (void)ZelDisposeRefH(ref);
  return 0;
}
