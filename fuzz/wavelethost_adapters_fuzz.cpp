// Drives the host wrapper's entry points over host arrays (multirate filters, polyphase filter,
// 2-D filter banks, CWT, cascade, denoising, coefficient file, numeric text) with a sequence of
// calls chosen by the input: host arrays of random dimensions, null handles, images given as
// one-dimensional arrays, outputs arriving with other types and sizes, settings including zero,
// negative, huge and NaN ones, and a host resize failure injected at a chosen resize. Every call
// must return 0 or one of its listed codes; a failure leaves its outputs empty (the coefficient
// file's on a read failure: as they were), a success sizes them as promised, and no host array
// is leaked.
//
// Input: operations of one byte each, followed by the bytes that operation reads.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzz/fuzz_input.h"
#include "standins/qrt/qrt.h"
#include "wavelethost/wavrahost.h"

namespace {

using zel::fuzz::FuzzInput;

constexpr int32_t kDouble = 10, kUInt8 = 5;

// Traps on a broken promise, naming the line that checked it.
void Check(bool ok, int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  __builtin_trap();
}

int32_t Mapped(int32_t c) {
  return -(42200 + c);
}

// A host array owned by the target (null when the input asks for a null handle).
struct Array {
  HostArrayHandle h = nullptr;
  Array() = default;
  // Makes the array (once; until then the handle is null).
  void Make(int32_t type, std::initializer_list<int32_t> dims) {
    h = QrtNewArray(type, static_cast<int32_t>(dims.size()), dims.begin());
    Check(h != nullptr);
  }
  ~Array() { QrtFreeArray(h); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  double* doubles(int32_t dims) { return static_cast<double*>(QrtElements(h, kDouble, dims)); }
  int32_t Dim(int32_t d) const { return QrtGetDim(h, d); }
};

// The resize failure armed for the coming call: its code, and whether it happened.
struct Fault {
  int32_t code = 0;
  bool Fired() const { return code != 0 && QrtResizeFailureFired() != 0; }
};

Fault Arm(FuzzInput& in) {
  Fault f;
  if (in.Small(0, 3) == 0) {
    static constexpr int32_t kCodes[] = {2, 7, 33};
    f.code = kCodes[in.Small(0, 2)];
    QrtFailResize(in.Small(1, 5), f.code);
  }
  return f;
}

// True when code is 0, a listed code, or the armed resize failure that happened.
bool Allowed(int32_t code, const Fault& f, std::initializer_list<int32_t> listed) {
  if (code == 0 || code == -20001 || code == Mapped(2)) return true;  // memory short anywhere
  if (f.Fired() && code == Mapped(f.code)) return true;
  for (int32_t c : listed) {
    if (code == c) return true;
  }
  return false;
}

void Fill(double* v, int64_t n, FuzzInput& in) {
  for (int64_t i = 0; i < n; ++i) v[i] = in.SampleOrSpecial();
}

// A DoubleArray1D of 0 .. max values, or (rarely) a null handle.
void Vector(Array& a, int32_t max, FuzzInput& in) {
  const int32_t pick = in.Small(0, 15);
  if (pick == 0) return;  // null handle: reads as empty
  const int32_t n = pick == 1 ? 0 : in.Int(0, max);
  a.Make(kDouble, {n});
  Fill(a.doubles(1), n, in);
}

// A DoubleArray2D of up to max x max values; sometimes a DoubleArray1D (its padding reads as
// zero columns) or a null handle.
void Image(Array& a, int32_t max, FuzzInput& in) {
  const int32_t pick = in.Small(0, 15);
  if (pick == 0) return;
  if (pick == 1) {
    a.Make(kDouble, {in.Int(0, max)});
    return;
  }
  const int32_t rows = in.Int(0, max), columns = in.Int(0, max);
  a.Make(kDouble, {rows, columns});
  Fill(a.doubles(2), int64_t{rows} * columns, in);
}

// An output handle as the host hands it: mostly a double array of some size, sometimes a byte
// array or one of more dimensions, which the wrapper resizes in place. It has room for at least
// the output's dimension sizes, as every array the host makes for such an output has: the
// wrapper writes them even when the host refuses to resize.
void Output(Array& a, int32_t dims, FuzzInput& in) {
  switch (in.Small(0, 3)) {
    case 0:
      if (dims == 1) {
        a.Make(kUInt8, {in.Small(0, 9)});
      } else {
        a.Make(kUInt8, {in.Small(0, 3), in.Small(0, 3)});
      }
      break;
    case 1:
      a.Make(kDouble, {in.Small(0, 3), in.Small(0, 3)});
      break;
    default:
      if (dims == 1) {
        a.Make(kDouble, {in.Small(0, 5)});
      } else {
        a.Make(kDouble, {in.Small(0, 3), in.Small(0, 3)});
      }
  }
}

int32_t Setting(FuzzInput& in, int32_t lo, int32_t hi) {
  switch (in.Small(0, 7)) {
    case 0:
      return INT32_MIN;
    case 1:
      return INT32_MAX;
    case 2:
      return in.Take<int32_t>();
    default:
      return in.Int(lo, hi);
  }
}

int64_t CeilDiv(int64_t a, int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

int32_t Length(const Array& a) {
  const int32_t n = a.h == nullptr ? 0 : a.Dim(0);
  return n > 0 ? n : 0;
}

void Decimation(FuzzInput& in) {
  Array x, h, left, right, out;
  Vector(x, 64, in);
  Vector(h, 12, in);
  Vector(left, 12, in);
  Vector(right, 12, in);
  Output(out, 1, in);
  const int32_t factor = Setting(in, -1, 6);
  const int32_t phase =
      in.Small(0, 1) == 0 && factor >= 2 ? in.Int(0, factor - 1) : Setting(in, -2, 7);
  const Fault f = Arm(in);
  const int32_t code = ZelDecimationFilterH(x.h, h.h, left.h, right.h, factor, phase, out.h);
  Check(Allowed(code, f, {Mapped(1), Mapped(13), Mapped(15), Mapped(18)}));
  if (code != 0) {
    Check(out.Dim(0) == 0);
  } else {
    Check(out.Dim(0) == CeilDiv(int64_t{Length(left)} + Length(x) - phase, factor));
  }
}

void Interpolation(FuzzInput& in) {
  Array x, h, out;
  Vector(x, 64, in);
  Vector(h, 40, in);
  Output(out, 1, in);
  int32_t factor = Setting(in, -1, 6);
  const int32_t phase = Setting(in, -2, 7);
  // A huge factor either passes what a host array can count (refused) or asks for gigabytes of
  // output that the host would really have to provide: keep to the former.
  const int64_t samples = int64_t{Length(x)} * factor;
  if (samples > (int64_t{1} << 22) && samples < (int64_t{1} << 32)) factor = 6;
  const Fault f = Arm(in);
  const int32_t code = ZelInterpolationFilterH(x.h, h.h, factor, phase, out.h);
  Check(Allowed(code, f, {Mapped(1), Mapped(14), Mapped(15), Mapped(18)}));
  if (code != 0) {
    Check(out.Dim(0) == 0);
  } else {
    Check(out.Dim(0) == int64_t{Length(x)} * factor - Length(h) + 1 + phase);
  }
}

void Polyphase(FuzzInput& in) {
  Array x, h, out;
  Vector(x, 64, in);
  Vector(h, 12, in);
  Output(out, 1, in);
  const int32_t start = Setting(in, -3, 70), step = Setting(in, -3, 8),
                count = Setting(in, -1, 64) % 4096;
  const int32_t before = out.Dim(0);
  const Fault f = Arm(in);
  const int32_t code = ZelPolyPhaseFilterH(x.h, h.h, start, step, count, out.h);
  Check(Allowed(code, f, {Mapped(1), Mapped(18)}));
  if (code != 0) {
    Check(out.Dim(0) == 0);
    return;
  }
  if (count < 1) {
    Check(out.Dim(0) == before);
    return;
  }
  Check(out.Dim(0) == count);
  const int32_t n = Length(x), nH = Length(h);
  const int64_t first = start < 0 ? 0 : start;
  for (int32_t i = 0; i < count; ++i) {
    double sum = 0.0, magnitude = 0.0;
    for (int32_t j = 0; j < nH; ++j) {
      const int64_t at = first + i - int64_t{j} * step;
      if (at < 0 || at >= n) continue;
      sum += h.doubles(1)[j] * x.doubles(1)[at];
      magnitude += std::abs(h.doubles(1)[j] * x.doubles(1)[at]);
    }
    const double got = out.doubles(1)[i];
    if (std::isfinite(magnitude)) Check(std::abs(got - sum) <= 1e-12 * (1.0 + magnitude));
  }
}

void Analysis2D(FuzzInput& in) {
  Array image, lo, hi, out[4];
  Image(image, 12, in);
  Vector(lo, 8, in);
  Vector(hi, 8, in);
  for (Array& o : out) Output(o, 2, in);
  const int32_t mode = Setting(in, -1, 7), phase = Setting(in, -1, 2);
  const Fault f = Arm(in);
  const int32_t code = ZelAnalysisFilterBank2DH(image.h, lo.h, hi.h, mode, phase, out[0].h,
                                                out[1].h, out[2].h, out[3].h);
  Check(Allowed(code, f, {Mapped(1), Mapped(4), Mapped(15), Mapped(16), Mapped(18)}));
  if (code != 0) {
    for (Array& o : out) Check(o.Dim(0) == 0 && o.Dim(1) == 0);
    return;
  }
  const int32_t nLo = Length(lo), nHi = Length(hi);
  const int32_t m = nLo == nHi ? nLo : ((nLo > nHi ? nLo : nHi) + 1) / 2 * 2;
  const int64_t rows = CeilDiv(int64_t{m} - 1 + image.Dim(0) - phase, 2);
  const int64_t columns = CeilDiv(int64_t{m} - 1 + image.Dim(1) - phase, 2);
  for (Array& o : out) Check(o.Dim(0) == rows && o.Dim(1) == columns);
}

void Synthesis2D(FuzzInput& in) {
  Array sub[4], lo, hi, out;
  // Mostly one shared size, each sub-image either of it or empty; sometimes anything.
  const int32_t r = in.Int(0, 8), k = in.Int(0, 8);
  for (Array& s : sub) {
    const int32_t pick = in.Small(0, 7);
    if (pick == 0) {
      Image(s, 8, in);
    } else if (pick == 1) {
      s.Make(kDouble, {0, 0});
    } else {
      s.Make(kDouble, {r, k});
      Fill(s.doubles(2), int64_t{r} * k, in);
    }
  }
  Vector(lo, 8, in);
  Vector(hi, 8, in);
  Output(out, 2, in);
  const int32_t phase = Setting(in, -1, 2), rows = Setting(in, -1, 20),
                columns = Setting(in, -1, 20);
  const Fault f = Arm(in);
  const int32_t code = ZelSynthesisFilterBank2DH(sub[0].h, sub[1].h, sub[2].h, sub[3].h, lo.h, hi.h,
                                                 phase, rows, columns, out.h);
  Check(Allowed(code, f, {Mapped(1), Mapped(16), Mapped(18), Mapped(25), -20008}));
  if (code != 0) {
    Check(out.Dim(0) == 0 && out.Dim(1) == 0);
    return;
  }
  Check(out.Dim(0) >= 0 && out.Dim(1) >= 0);
  if (rows >= 1 && rows <= out.Dim(0)) Check(out.Dim(0) == rows);
  if (columns >= 1 && columns <= out.Dim(1)) Check(out.Dim(1) == columns);
}

double ScaleFrom(uint8_t b) {
  if (b == 0) return 0.0;
  if (b == 1) return -1.0;
  if (b == 2) return std::nan("");
  if (b == 3) return HUGE_VAL;
  return (b - 3) / 16.0;
}

void Transform(FuzzInput& in) {
  Array x, samples, scales, out, grid, table;
  Vector(x, 96, in);
  Vector(samples, 16, in);
  const int32_t scaleCount = in.Small(0, 5);
  scales.Make(kDouble, {scaleCount});
  for (int32_t j = 0; j < scaleCount; ++j) scales.doubles(1)[j] = ScaleFrom(in.Byte());
  Output(out, 2, in);
  Output(grid, 1, in);
  Output(table, 1, in);
  const int32_t type = Setting(in, -1, 4), step = Setting(in, -1, 100);
  const UserWaveletRecord user{0, in.Small(0, 3) == 0 ? in.Double() : in.Small(0, 8) / 4.0,
                               samples.h};
  HostArrayPair wavelet{grid.h, table.h};
  const Fault f = Arm(in);
  const int32_t code = ZelConWaveletTransformH(x.h, type, &user, scales.h, step, out.h, &wavelet);
  Check(Allowed(code, f, {Mapped(1), Mapped(11), Mapped(22), Mapped(30)}));
  if (code != 0) {
    Check(out.Dim(0) == 0 && out.Dim(1) == 0 && grid.Dim(0) == 0 && table.Dim(0) == 0);
    return;
  }
  const int32_t n = Length(x);
  const int32_t used = step < 1 || step > n ? 1 : step;
  Check(out.Dim(0) == n / used && out.Dim(1) == scaleCount);
  Check(grid.Dim(0) == (type == 3 ? Length(samples) : 1024) && table.Dim(0) == grid.Dim(0));
}

void Cascade(FuzzInput& in) {
  Array lo, hi, first, second;
  Vector(lo, 8, in);
  Vector(hi, 8, in);
  Output(first, 1, in);
  Output(second, 1, in);
  const int32_t pick = in.Small(0, 15);
  const int32_t iterations = pick < 12 ? pick - 1 : (pick == 12 ? 31 : pick == 13 ? 32 : INT32_MAX);
  const HostArrayPair filters{lo.h, hi.h};
  double step = -7.0;
  const Fault f = Arm(in);
  const int32_t code = ZelMotherWavScalingH(&filters, iterations, first.h, second.h, &step);
  Check(Allowed(code, f, {Mapped(17), Mapped(18)}));
  if (code != 0) {
    Check(first.Dim(0) == 0 && second.Dim(0) == 0 && step == 0.0);
    return;
  }
  const int32_t n = Length(lo) > Length(hi) ? Length(lo) : Length(hi);
  Check(iterations >= 1 && (n == 1 || iterations <= 30));  // else the grid passes 2^31 - 1
  const int64_t grid = n == 1 ? 0 : (int64_t{1} << iterations) * (n - 1);
  Check(first.Dim(0) == grid && second.Dim(0) == grid);
  Check(step == std::ldexp(1.0, -iterations));
}

void Denoise(FuzzInput& in) {
  Array x, lo, hi, slo, shi, out;
  Vector(x, 200, in);
  Vector(lo, 8, in);
  Vector(hi, 8, in);
  Vector(slo, 8, in);
  Vector(shi, 8, in);
  Output(out, 1, in);
  const int32_t levels = Setting(in, -1, 10), rule = Setting(in, -1, 4), soft = in.Int(-1, 1),
                rescaling = Setting(in, -1, 3), mode = Setting(in, -1, 7),
                phase = Setting(in, -1, 2);
  const auto set = static_cast<int16_t>(in.Int(-1, 3));
  const HostArrayPair analysis{lo.h, hi.h}, synthesis{slo.h, shi.h};
  const Fault f = Arm(in);
  const int32_t code = ZelDeNoise1DH(x.h, levels, rule, soft, rescaling, mode, &analysis,
                                     &synthesis, phase, set, out.h);
  Check(Allowed(
      code, f, {Mapped(1), Mapped(4), Mapped(12), Mapped(16), Mapped(18), -20008, -20061, -20104}));
  if (code != 0) {
    Check(out.Dim(0) == 0);
  } else {
    Check(out.Dim(0) == Length(x));
  }
}

// The coefficient file: a small temporary file holding text from the input (numbers, blank
// lines and separators mostly), or a path where no file is.
void CoefficientFile(FuzzInput& in) {
  Array arrays[4];
  for (Array& a : arrays) Output(a, 1, in);
  int32_t before[4];
  for (int i = 0; i < 4; ++i) before[i] = arrays[i].Dim(0);
  std::string path = "/nonexistent-dir/none.txt";
  char name[] = "/tmp/adapters_fuzz_XXXXXX";
  int fd = -1;
  if (in.Small(0, 7) != 0) {
    fd = mkstemp(name);
    Check(fd >= 0);
    path = name;
    std::string text;
    if (in.Small(0, 3) != 0) {
      // Blocks of numbers, each closed by an empty line (the last maybe by one line feed only),
      // some behind a header line, with a character changed here and there.
      const bool allFour = in.Small(0, 1) == 0;
      const int32_t blocks = allFour ? 4 : in.Small(0, 3);
      for (int32_t b = 0; b < blocks; ++b) {
        if (in.Small(0, 3) == 0) text += "taps\n";
        const int32_t count = in.Small(0, 6);
        for (int32_t i = 0; i < count; ++i) {
          text += std::to_string(in.Sample());
          text += in.Small(0, 3) == 0 ? "\t" : " ";
        }
        text += b + 1 == blocks && in.Small(0, 1) == 0 ? "\n" : "\n\n";
      }
      for (int32_t changes = in.Small(0, 3); changes > 0 && !text.empty(); --changes) {
        text[static_cast<size_t>(in.Int(0, 1023)) % text.size()] = static_cast<char>(in.Byte());
      }
    } else {
      const int32_t length = in.Int(0, 200);
      for (int32_t i = 0; i < length; ++i) {
        static const char kAlphabet[] = "0123456789.,-e \n\n\n\t;x";
        const uint8_t b = in.Byte();
        text += b < 240 ? kAlphabet[b % (sizeof kAlphabet - 1)] : static_cast<char>(b);
      }
    }
    Check(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    close(fd);
  }
  HostArrayPair first{arrays[0].h, arrays[1].h}, second{arrays[2].h, arrays[3].h};
  const Fault f = Arm(in);
  const int32_t code = ZelReadCoeffMoxH(path.c_str(), &first, &second);
  if (fd >= 0) unlink(name);
  Check(Allowed(code, f, {Mapped(28), Mapped(29)}));
  Check(first.first == arrays[0].h && first.second == arrays[1].h);
  Check(second.first == arrays[2].h && second.second == arrays[3].h);
  if (code == Mapped(28) || code == Mapped(29)) {
    for (int i = 0; i < 4; ++i) Check(arrays[i].Dim(0) == before[i]);
  } else if (code != 0) {
    for (Array& a : arrays) Check(a.Dim(0) == 0);
  } else {
    // Touch every value, so that a length beyond its block shows as an overrun.
    volatile double sink = 0.0;
    for (Array& a : arrays) {
      Check(a.Dim(0) >= 0);
      for (int32_t i = 0; i < a.Dim(0); ++i) sink = sink + a.doubles(1)[i];
    }
  }
  if (fd < 0) Check(code == Mapped(28));
}

void Text(FuzzInput& in) {
  Array text, out;
  const int32_t length = in.Int(0, 60);
  if (in.Small(0, 15) != 0) {
    text.Make(kUInt8, {length});
    auto* bytes = static_cast<uint8_t*>(QrtElements(text.h, kUInt8, 1));
    for (int32_t i = 0; i < length; ++i) {
      static const char kAlphabet[] = "0123456789.,;: \r\n-e";
      const uint8_t b = in.Byte();
      bytes[i] = b < 220 ? static_cast<uint8_t>(kAlphabet[b % (sizeof kAlphabet - 1)]) : b;
    }
  }
  out.Make(kUInt8, {in.Small(0, 9)});
  const int32_t toComma = Setting(in, -1, 2);
  const Fault f = Arm(in);
  const int32_t code = StringConvertH(text.h, toComma, out.h);
  Check(Allowed(code, f, {}));
  if (code != 0) {
    Check(out.Dim(0) == 0);
  } else {
    Check(out.Dim(0) >= 0 && out.Dim(0) <= Length(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int64_t live = QrtLiveArrays();
  for (int steps = 0; steps < 8 && !in.Empty(); ++steps) {
    switch (in.Small(0, 9)) {
      case 0:
        Decimation(in);
        break;
      case 1:
        Interpolation(in);
        break;
      case 2:
        Polyphase(in);
        break;
      case 3:
        Analysis2D(in);
        break;
      case 4:
        Synthesis2D(in);
        break;
      case 5:
        Transform(in);
        break;
      case 6:
        Cascade(in);
        break;
      case 7:
        Denoise(in);
        break;
      case 8:
        CoefficientFile(in);
        break;
      default:
        Text(in);
        break;
    }
    QrtFailResize(0, 0);
  }
  Check(QrtLiveArrays() == live);
  return 0;
}
