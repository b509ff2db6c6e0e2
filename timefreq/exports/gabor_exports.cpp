// Entry points of the Gabor family: the dual window, the one-dimensional transform and
// expansion on analysis objects, and the two-dimensional ones on host arrays.
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "hostarrays/host_resize.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/gabor/dual_window.h"
#include "timefreq/gabor/gabor_2d.h"
#include "timefreq/gabor/gabor_transform.h"
#include "timefreq/gabor/lattice.h"
#include "timefreq/host/object_access.h"

namespace zel::tf {
namespace {

// The frame that a GaborSettings record describes; the window is borrowed, never copied.
AnalysisFrame ReadFrame(const GaborSettings* settings) {
  // A null settings pointer gives an all-zero frame. SettingsPositive and the expansion's own
  // window check both reject such a frame.
  if (settings == nullptr) return AnalysisFrame{nullptr, 0, 0, 0};
  // The window length is the first dimension of the settings' window array, and the step and bin
  // count are copied from the record.
  return AnalysisFrame{host::Elements<const double>(settings->window, host::kTypeDouble, 1),
                       host::Dim(settings->window, 0), settings->timeStep, settings->bins};
}

Status FastDual(const GaborSettings* settings, const std::int32_t* mode, HostArrayHandle dual) {
  const AnalysisFrame frame = ReadFrame(settings);
  if (const Status s = CheckGaborLattice(frame); s != kOk) return s;
  // The dual window is sized to the window length before the null check, so a null handle returns
  // kOk with nothing computed.
  if (const Status host = host::ResizeHostArray(dual, host::kTypeDouble, {frame.L}); host != kOk) {
    return host;
  }
  if (dual == nullptr) return kOk;  // nothing asked for
  // When no mode is given, -1 is passed.
  return GaborDualWindow(frame.window, frame.L, frame.H, frame.N, mode != nullptr ? *mode : -1,
                         host::Elements<double>(dual, host::kTypeDouble, 1));
}

Status Transform(std::uintptr_t ref, HostArrayHandle signal, const GaborSettings* settings,
                 bool complex) {
  // Unlike the Cohen entries, the transform tests the reference before any setting.
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  const std::int32_t len = host::Dim(signal, 0);
  if (len <= 0) return kSignalTooShort;
  const AnalysisFrame frame = ReadFrame(settings);
  if (const Status s = CheckGaborLattice(frame); s != kOk) return s;
  const std::int64_t R = GaborRows(len, frame.H);
  const std::int32_t type = complex ? host::kTypeComplex : host::kTypeDouble;
  // Real input is recorded as Hermitian and complex input as complex. Expansion later reads this
  // kind back to pick how to interpret the rows.
  const ZelOrvoInfo record{kOrvoTag, len, complex ? kKindComplex : kKindHermitian, frame.H, frame.N,
                           0,        -1};
  const auto* x = host::Elements<const double>(signal, type, 1);
  // The object stays locked until the function returns, and PrepareResult sizes it to R rows by N
  // columns of the chosen type.
  LockedObject obj;
  if (const Status s = obj.Open(ref); s != kOk) return s;
  Status status = PrepareResult(obj.get(), record, type, static_cast<std::int32_t>(R), frame.N);
  if (status == kOk) {
    auto* rows = static_cast<double*>(obj->data);
    status = complex ? ComplexGaborAnalysis(x, len, frame, rows)
                     : RealGaborAnalysis(x, len, frame, rows);
  }
  // A failed transform leaves an empty double matrix with the new record.
  if (status != kOk) Reset(obj.get(), host::kTypeDouble);
  return status;
}

// The expansion of the object's coefficients into a real or a complex output. On a failure from
// the sizing of the output on, the output is emptied rather than left holding a partial signal.
Status Expansion(std::uintptr_t ref, HostArrayHandle output, const GaborSettings* settings,
                 bool complexOut) {
  // The window length and step must be positive, N a power of two, and the length a multiple of
  // both N and the step. For example, L = 256, H = 32, N = 64 passes, while L = 100, N = 64 is
  // rejected.
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  const AnalysisFrame frame = ReadFrame(settings);
  if (frame.L <= 0 || frame.H <= 0 || !IsPowerOfTwo(frame.N) || frame.L % frame.N != 0 ||
      frame.L % frame.H != 0) {
    return kBadWindowSettings;
  }
  // There must be at least as many bins as the time step.
  if (frame.N < frame.H) return kFewerBinsThanStep;
  LockedObject obj;
  if (const Status s = obj.Open(ref); s != kOk) return s;
  std::int32_t R, columns;
  obj->GetSize(&R, &columns);
  if (R < 1 || columns < 1) return kSignalTooShort;
  // The kind read here is the one Transform wrote into the record.
  const ZelOrvoInfo* info = GetInfo(obj.get());
  const std::int32_t kind = info->kind;
  // The kind must agree with the stored element type, or the rows would be misread.
  if (!(kind == kKindComplex && obj->elementType == host::kTypeComplex) &&
      !(kind == kKindHermitian && obj->elementType == host::kTypeDouble)) {
    return kNoUsableData;
  }
  // The computation is done in 64 bits so that R * H cannot wrap. With R = 8 and H = 32 the period
  // is 256: a stored length of 200 gives 200 samples, while a stored length of 0, or one above
  // 256, gives 256.
  const std::int64_t period = static_cast<std::int64_t>(R) * frame.H;
  const std::int64_t outLen =
      info->signalLength >= 1 && info->signalLength <= period ? info->signalLength : period;
  if (outLen > INT32_MAX) return kNoMemory;
  const auto n = static_cast<std::int32_t>(outLen);
  const std::int32_t type = complexOut ? host::kTypeComplex : host::kTypeDouble;
  // If the resize fails, the output is also emptied with the requested type before the error is
  // returned.
  if (const Status host = host::ResizeHostArray(output, type, {n}); host != kOk) {
    host::EmptyHostArray(output, type, 1);
    return host;
  }
  // A null output ends with kOk once sizing has succeeded.
  if (output == nullptr) return kOk;
  auto* out = host::Elements<double>(output, type, 1);
  const auto* rows = static_cast<const double*>(obj->data);

  Status status;
  // There are four cases. Real output from Hermitian rows goes straight to synthesis. Real output
  // from complex rows is packed first. Complex output from complex rows goes straight to
  // synthesis. Complex output from Hermitian rows is synthesised as real and then widened.
  if (!complexOut && kind == kKindHermitian) {
    status = RealGaborSynthesis(rows, R, columns, frame, out, n);
  } else if (!complexOut) {
    // The real part of the complex expansion: the Hermitian part of every row, packed.
    auto packed = Buffer<double>::Allocate(static_cast<std::uint64_t>(R) * columns);
    status = packed ? kOk : kNoMemory;
    if (status == kOk) {
      // The doubles are read as complex pairs; the kind check above has already required complex
      // elements for this kind.
      const auto* values = reinterpret_cast<const Complex*>(rows);
      for (std::int32_t m = 0; m < R; ++m) {
        const std::size_t at = static_cast<std::size_t>(m) * columns;
        PackHermitianRow(values + at, packed.data() + at, columns);
      }
      status = RealGaborSynthesis(packed.data(), R, columns, frame, out, n);
    }
  } else if (kind == kKindComplex) {
    status = ComplexGaborSynthesis(rows, R, columns, frame, out, n);
  } else {
    // A temporary real signal of n doubles is built, then written out as (value, 0) pairs, so the
    // output holds 2n doubles.
    auto real = Buffer<double>::Allocate(static_cast<std::size_t>(n));
    status = real ? RealGaborSynthesis(rows, R, columns, frame, real.data(), n) : kNoMemory;
    if (status == kOk) {
      for (std::int32_t t = 0; t < n; ++t) {
        out[2 * t] = real[t];
        out[2 * t + 1] = 0.0;
      }
    }
  }
  // Any synthesis failure empties the output, as the leading comment describes.
  if (status != kOk) host::EmptyHostArray(output, type, 1);
  return status;
}

// Settings the two-dimensional entry points check before sizing their output.
bool SettingsPositive(const AnalysisFrame& frame) {
  // Only positivity is checked here, with no power-of-two or divisibility test.
  return frame.L > 0 && frame.H > 0 && frame.N > 0;
}

Status Transform2D(HostArrayHandle image, const GaborSettings* first, const GaborSettings* second,
                   HostArrayHandle coefficients) {
  // In this function H is the image height (dimension 0) and W the width (dimension 1), not a time
  // step.
  const std::int32_t H = host::Dim(image, 0), W = host::Dim(image, 1);
  if (H <= 0 || W <= 0) return kSignalTooShort;
  const AnalysisFrame f1 = ReadFrame(first), f2 = ReadFrame(second);
  if (!SettingsPositive(f1) || !SettingsPositive(f2)) return kBadWindowSettings;
  // The row counts come from the height with the first frame's step and from the width with the
  // second frame's step.
  const std::int64_t R1 = GaborRows(H, f1.H), R2 = GaborRows(W, f2.H);
  // Because R1 is 64-bit, the whole product is formed in 64 bits before it is compared with
  // INT32_MAX.
  if (R1 * f1.N * R2 * f2.N > INT32_MAX) return kNoMemory;
  const auto r1 = static_cast<std::int32_t>(R1), r2 = static_cast<std::int32_t>(R2);
  // The coefficients are shaped as r1 × f1.N × r2 × f2.N complex values.
  if (const Status host =
          host::ResizeHostArray(coefficients, host::kTypeComplex, {r1, f1.N, r2, f2.N});
      host != kOk) {
    return host;
  }
  if (coefficients == nullptr) return kOk;
  return GaborTransform2D(host::Elements<const double>(image, host::kTypeDouble, 2), H, W, f1, f2,
                          host::Elements<double>(coefficients, host::kTypeComplex, 4));
}

Status Expansion2D(HostArrayHandle coefficients, const GaborSettings* first,
                   const GaborSettings* second, HostArrayHandle image, std::int32_t rows,
                   std::int32_t columns) {
  std::int32_t dims[4];
  // All four dimensions of the coefficient array must be positive; the first one that is not ends
  // the call.
  for (int d = 0; d < 4; ++d) {
    dims[d] = host::Dim(coefficients, d);
    if (dims[d] <= 0) return kSignalTooShort;
  }
  const AnalysisFrame f1 = ReadFrame(first), f2 = ReadFrame(second);
  if (!SettingsPositive(f1) || !SettingsPositive(f2)) return kBadWindowSettings;
  if (rows <= 0 || columns <= 0) return kSignalTooShort;
  // The image size is formed in 64 bits, so a 50000 × 50000 request is rejected instead of
  // wrapping.
  if (static_cast<std::int64_t>(rows) * columns > INT32_MAX) return kNoMemory;
  // The image size comes from the arguments, while the coefficient dimensions are taken from the
  // array itself.
  if (const Status host = host::ResizeHostArray(image, host::kTypeDouble, {rows, columns});
      host != kOk) {
    return host;
  }
  if (image == nullptr) return kOk;
  return GaborExpansion2D(host::Elements<const double>(coefficients, host::kTypeComplex, 4),
                          dims[0], dims[1], dims[2], dims[3], f1, f2,
                          host::Elements<double>(image, host::kTypeDouble, 2), rows, columns);
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelFastDualH(const GaborSettings* settings, const int32_t* mode,
                                HostArrayHandle dual) {
  // Any nonzero code, including a failed check, leaves the dual window empty.
  const int32_t code = RunEntry([&] { return FastDual(settings, mode, dual); });
  if (code != 0) host::EmptyHostArray(dual, host::kTypeDouble, 1);  // no partial dual window
  return code;
}

ZEL_EXPORT int32_t ZelReDGTH(uintptr_t ref, HostArrayHandle signal, const GaborSettings* settings) {
  return RunEntry([&] { return Transform(ref, signal, settings, false); });
}

ZEL_EXPORT int32_t ZelCxDGTH(uintptr_t ref, HostArrayHandle signal, const GaborSettings* settings) {
  return RunEntry([&] { return Transform(ref, signal, settings, true); });
}

ZEL_EXPORT int32_t ZelReDGEH(uintptr_t ref, HostArrayHandle output, const GaborSettings* settings) {
  return RunEntry([&] { return Expansion(ref, output, settings, false); });
}

ZEL_EXPORT int32_t ZelCxDGEH(uintptr_t ref, HostArrayHandle output, const GaborSettings* settings) {
  return RunEntry([&] { return Expansion(ref, output, settings, true); });
}

ZEL_EXPORT int32_t ZelDGEH(uintptr_t ref, HostArrayHandle complexOut, HostArrayHandle realOut,
                           const GaborSettings* settings, const uint8_t* real) {
  // Only one output is filled. The other is emptied before the expansion runs, and on failure both
  // are emptied.
  const bool toReal = host::ByteFlag(real);
  int32_t code;
  if (toReal) {
    host::EmptyHostArray(complexOut, host::kTypeComplex, 1);
    code = ZelReDGEH(ref, realOut, settings);
  } else {
    host::EmptyHostArray(realOut, host::kTypeDouble, 1);
    code = ZelCxDGEH(ref, complexOut, settings);
  }
  if (code != 0) {
    host::EmptyHostArray(complexOut, host::kTypeComplex, 1);
    host::EmptyHostArray(realOut, host::kTypeDouble, 1);
  }
  return code;
}

ZEL_EXPORT int32_t ZelDGT2DH(HostArrayHandle image, const GaborSettings* first,
                             const GaborSettings* second, HostArrayHandle coefficients) {
  const int32_t code = RunEntry([&] { return Transform2D(image, first, second, coefficients); });
  // On failure the coefficients are left as an empty four-dimensional complex array.
  if (code != 0) host::EmptyHostArray(coefficients, host::kTypeComplex, 4);
  return code;
}

ZEL_EXPORT int32_t ZelDGE2DH(HostArrayHandle coefficients, const GaborSettings* first,
                             const GaborSettings* second, HostArrayHandle image, int32_t rows,
                             int32_t columns) {
  const int32_t code =
      RunEntry([&] { return Expansion2D(coefficients, first, second, image, rows, columns); });
  // On failure the image is left as an empty two-dimensional double array.
  if (code != 0) host::EmptyHostArray(image, host::kTypeDouble, 2);
  return code;
}
