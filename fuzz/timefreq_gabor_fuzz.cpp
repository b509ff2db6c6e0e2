// Drives the Gabor entry points with lattices, modes, windows and signals taken from the input:
// the dual window, the 1-D transform followed by every expansion, and the 2-D pair. Whatever the
// settings, a call returns a code; a success leaves outputs of the sizes the lattice implies and
// a failure leaves them empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

HostArrayHandle Array(int32_t type, int32_t n, zel::fuzz::FuzzInput& in) {
  HostArrayHandle h = QrtNewArray(type, 1, &n);
  auto* v = static_cast<double*>(QrtElements(h, type, 1));
  for (int32_t j = 0; j < (type == 13 ? 2 : 1) * n; ++j) v[j] = in.SampleOrSpecial();
  return h;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  const int32_t op = in.Small(0, 2);
  // Lattices near the valid ones: N from 1 to 64 (not always a power of two), dM up to 2N,
  // L a few multiples of N plus an occasional remainder.
  const int32_t N = in.Small(1, 64), dM = in.Small(1, 40);
  const int32_t L = N * in.Small(0, 4) + (in.Byte() % 8 == 0 ? in.Small(0, 3) : 0);
  HostArrayHandle window = Array(10, L, in);
  const GaborSettings settings{window, dM, N};
  const int32_t empty = 0;

  if (op == 0) {
    const int32_t mode = in.Small(-1, 2);
    HostArrayHandle dual = QrtNewArray(10, 1, &empty);
    const int32_t code = ZelFastDualH(&settings, &mode, dual);
    Check(QrtGetDim(dual, 0) == (code == 0 ? L : 0));
    QrtFreeArray(dual);
  } else if (op == 1) {
    const bool complex = in.Byte() & 1;
    const int32_t len = in.Small(0, 300);
    HostArrayHandle signal = Array(complex ? 13 : 10, len, in);
    uintptr_t ref = 0;
    Check(ZelCreateRefH(&ref) == 0);
    const int32_t code =
        complex ? ZelCxDGTH(ref, signal, &settings) : ZelReDGTH(ref, signal, &settings);
    int32_t rows = -1, cols = -1;
    Check(ZelGetSizeH(ref, &rows, &cols) == 0);
    if (code == 0) {
      Check(rows == (len + dM - 1) / dM && cols == N);
    } else {
      Check(rows == 0 && cols == 0);
    }
    HostArrayHandle re = QrtNewArray(10, 1, &empty), cx = QrtNewArray(13, 1, &empty);
    const GaborSettings other{window, in.Small(1, 40), N};
    const uint8_t real = in.Byte() & 1;
    const int32_t expanded = ZelDGEH(ref, cx, re, &other, &real);
    if (expanded != 0) Check(QrtGetDim(re, 0) == 0 && QrtGetDim(cx, 0) == 0);
    if (expanded == 0) Check(QrtGetDim(real ? re : cx, 0) > 0 && QrtGetDim(real ? cx : re, 0) == 0);
    (void)ZelReDGEH(ref, re, &settings);
    (void)ZelCxDGEH(ref, cx, &settings);
    ZelDisposeRefH(ref);
    QrtFreeArray(re);
    QrtFreeArray(cx);
    QrtFreeArray(signal);
  } else {
    const int32_t H = in.Small(0, 12), W = in.Small(0, 12);
    int32_t dims[2] = {H, W};
    HostArrayHandle image = QrtNewArray(10, 2, dims);
    auto* v = static_cast<double*>(QrtElements(image, 10, 2));
    for (int32_t j = 0; j < H * W; ++j) v[j] = in.SampleOrSpecial();
    const GaborSettings second{window, in.Small(1, 40), N};
    int32_t zeros[4] = {0, 0, 0, 0};
    HostArrayHandle coefficients = QrtNewArray(13, 4, zeros);
    const int32_t code = ZelDGT2DH(image, &settings, &second, coefficients);
    if (code != 0) {
      for (int d = 0; d < 4; ++d) Check(QrtGetDim(coefficients, d) == 0);
    }
    HostArrayHandle out = QrtNewArray(10, 2, zeros);
    const int32_t rows = in.Small(-1, 20), columns = in.Small(-1, 20);
    const int32_t expanded = ZelDGE2DH(coefficients, &settings, &second, out, rows, columns);
    Check(QrtGetDim(out, 0) == (expanded == 0 ? rows : 0));
    Check(QrtGetDim(out, 1) == (expanded == 0 ? columns : 0));
    QrtFreeArray(out);
    QrtFreeArray(coefficients);
    QrtFreeArray(image);
  }
  QrtFreeArray(window);
  return 0;
}
