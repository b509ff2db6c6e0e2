// The wavelet core's analysis helpers under any arguments: the cascade (scaling function and
// wavelet), denoising and detrending (lengths, levels, rules, rescalings, coefficient sets,
// modes, phases, trend factors, NaN and infinite samples, missing pairs), the entropy measures,
// node addresses, numeric text, entropy slots by path and terminal-node lookup after a
// decomposition. Buffers are exactly as long as the counts passed, so any read or write past
// them is reported. Every call must return one of its listed codes, and what a success promises
// (lengths, spacing, x = detrended + trend, an entropy read back as written, a lookup inside the
// store) is checked.
//
// Input: one byte choosing the function, then the bytes its arguments read.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "wavelet/wavra.h"

namespace {

using zel::fuzz::FuzzInput;

// Traps on a broken promise, naming the line that checked it.
void Check(bool ok, int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  __builtin_trap();
}

bool OneOf(int32_t code, std::initializer_list<int32_t> listed) {
  for (int32_t c : listed) {
    if (code == c) return true;
  }
  return false;
}

// Codes a call built on DWT / invDWT may return besides its own.
constexpr std::initializer_list<int32_t> kTransformCodes = {0, 1, 4, 12, 16, 18, -20001, -20008};

std::vector<double> Samples(FuzzInput& in, int32_t n) {
  std::vector<double> v(n > 0 ? n : 0);
  for (double& x : v) x = in.SampleOrSpecial();
  return v;
}

std::vector<double> Taps(FuzzInput& in, int32_t n) {
  std::vector<double> v(n > 0 ? n : 0);
  for (double& x : v) x = in.Sample();
  return v;
}

double* Data(std::vector<double>& v) {
  return v.empty() ? nullptr : v.data();
}

// A filter pair on the target's own arrays (counts 0 .. 9, a count of 0 with a null array).
struct Pair {
  std::vector<double> lo, hi;
  CoeffMox record;
  explicit Pair(FuzzInput& in) : lo(Taps(in, in.Small(0, 9))), hi(Taps(in, in.Small(0, 9))) {
    record = CoeffMox{Data(lo), static_cast<int32_t>(lo.size()), Data(hi),
                      static_cast<int32_t>(hi.size())};
  }
};

bool AllFinite(const std::vector<double>& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

void Cascade(FuzzInput& in) {
  Pair pair(in);
  // Iterations: refused (<= 0), ordinary, and so many that the grid passes 2^31 - 1.
  const int32_t pick = in.Small(0, 15);
  const int32_t iterations = pick < 12 ? pick - 1 : (pick == 12 ? 31 : pick == 13 ? 40 : 1 << 30);
  const int32_t n = pair.record.firstCount > pair.record.secondCount ? pair.record.firstCount
                                                                     : pair.record.secondCount;
  const int64_t grid =
      iterations >= 1 && iterations <= 10 && n >= 1 ? (int64_t{1} << iterations) * (n - 1) : 0;
  std::vector<double> phi(grid), psi(grid);
  int32_t phiLength = -7, psiLength = -7;
  double spacing = -7.0;
  const int32_t code = MotherWavScaling(&pair.record, iterations, Data(phi), &phiLength, Data(psi),
                                        &psiLength, &spacing);
  Check(OneOf(code, {0, 17, 18, -20001}));
  if (iterations < 1) Check(code == 17);
  const bool filters = pair.record.firstCount >= 1 && pair.record.secondCount >= 1;
  if (iterations >= 1 && !filters) Check(code == 18);
  if (iterations > 10 && filters && n >= 2) Check(code == 17);  // a grid past 2^31 - 1
  if (code == 0) {
    Check(phiLength == grid && psiLength == grid);
    Check(spacing == std::ldexp(1.0, -iterations));
  }
}

void Denoise(FuzzInput& in) {
  const int32_t n = in.Int(-1, 300);
  auto x = Samples(in, n);
  Pair analysis(in), synthesis(in);
  const int32_t levels = in.Int(-2, 12), rule = in.Int(-1, 4), soft = in.Int(-1, 1);
  const int32_t rescaling = in.Int(-1, 3), mode = in.Int(-1, 7), phase = in.Int(-2, 3);
  const auto set = static_cast<int16_t>(in.Int(-1, 3));
  const int32_t missing = in.Small(0, 7);  // 1: no analysis pair, 2: no synthesis pair
  std::vector<double> out(x.size());
  const int32_t code = DeNoise1D(Data(x), n, levels, rule, soft, rescaling, mode,
                                 missing == 1 ? nullptr : &analysis.record,
                                 missing == 2 ? nullptr : &synthesis.record, phase, set, Data(out));
  Check(OneOf(code, kTransformCodes) || code == -20061 || code == -20104);
  if (n <= 0) Check(code == 1);
  if (n > 0 && phase < 0) Check(code == 16);
  if (n > 0 && phase >= 0 && missing != 0 && missing <= 2) Check(code == 18);
  if (code == 0 && AllFinite(x) && rule >= 2) {
    // Rules 2 and 3 leave finite coefficients finite, so the reconstruction is finite.
    Check(AllFinite(out));
  }
}

void Detrending(FuzzInput& in) {
  const int32_t n = in.Int(-1, 300);
  auto x = Samples(in, n);
  Pair analysis(in), synthesis(in);
  const double trendFactor = in.Small(0, 3) == 0 ? in.Double() : in.Small(0, 20) / 16.0;
  const int32_t mode = in.Int(-1, 7), phase = in.Int(-2, 3);
  int32_t extension = 0;
  if (analysis.record.firstCount > 0 && analysis.record.secondCount > 0) {
    (void)OutFilterLen(analysis.record.firstCount, analysis.record.secondCount, &extension);
  }
  // The caller's extension: L values each side, or none at all.
  const bool withExtension = in.Byte() & 1;
  auto left = Taps(in, withExtension ? extension : 0),
       right = Taps(in, withExtension ? extension : 0);
  std::vector<double> detrended(x.size()), trend(x.size());
  const int32_t code =
      Detrend(Data(x), n, trendFactor, mode, Data(left), Data(right), &analysis.record,
              &synthesis.record, phase, Data(detrended), Data(trend));
  Check(OneOf(code, kTransformCodes));
  if (n <= 0) Check(code == 1);
  if (n > 0 && !(trendFactor > 0.0)) {
    Check(code == 0);  // no trend: nothing is decomposed
    for (int32_t i = 0; i < n; ++i) Check(trend[i] == 0.0);
    Check(std::memcmp(detrended.data(), x.data(), sizeof(double) * x.size()) == 0);
  }
  if (code == 0) {
    for (int32_t i = 0; i < n; ++i) {
      const double sum = x[i] - trend[i];
      Check(sum == detrended[i] || (std::isnan(sum) && std::isnan(detrended[i])) ||
            !std::isfinite(x[i]) || !std::isfinite(trend[i]));
    }
  }
}

void Entropy(FuzzInput& in) {
  const int32_t n = in.Int(-1, 64);
  auto s = Samples(in, n);
  const int32_t type = in.Int(-2, 7);
  const double parameter = in.Double();
  double value = -7.0;
  const int32_t code = EntropyCom(Data(s), n, type, parameter, &value);
  Check(code == 0 || code == -20061);
  if (code != 0) Check(value == -7.0);  // refused without writing
  if (type >= 0 && type <= 5) Check(code == 0);
}

void Address(FuzzInput& in) {
  const bool ordinary = in.Byte() & 1;
  PacketNodeAddress addr{};
  if (ordinary) {
    addr.depth = in.Small(0, 30);
    addr.position = static_cast<int32_t>(in.Take<uint32_t>() % (uint32_t{1} << addr.depth));
  } else {
    addr.depth = in.Take<int32_t>();
    addr.position = in.Take<int32_t>();
  }
  addr.index = in.Take<int32_t>();
  const PacketNodeAddress before = addr;
  Check(DepPosToIndex(&addr) == 0);
  Check(addr.depth == before.depth && addr.position == before.position);
  if (ordinary) Check(addr.index == (int32_t{1} << addr.depth) - 1 + addr.position);
}

void Text(FuzzInput& in) {
  const int32_t length = in.Int(0, 80);
  const int32_t toComma = in.Int(-1, 2);
  const int32_t nulls = in.Small(0, 7);  // 1: no text, 2: no output, 3: no length
  // new char[0] is a distinct pointer with no room at all, so an empty text is still checked.
  std::unique_ptr<char[]> text(new char[length]), out(new char[length]);
  for (int32_t i = 0; i < length; ++i) {
    // Mostly the characters numeric text is made of, so that numbers occur.
    static const char kAlphabet[] = "0123456789.,;: \t\r\n-+eE";
    const uint8_t b = in.Byte();
    text[i] = b < 200 ? kAlphabet[b % (sizeof kAlphabet - 1)] : static_cast<char>(b);
  }
  int32_t outLength = -7;
  const int32_t code =
      StringConvert(nulls == 1 ? nullptr : text.get(), length, toComma,
                    nulls == 2 ? nullptr : out.get(), nulls == 3 ? nullptr : &outLength);
  // Null pointers are refused; an empty text reads and writes nothing but its length.
  Check(code == (nulls == 3 || (length > 0 && (nulls == 1 || nulls == 2)) ? 1 : 0));
  if (code != 0) return;
  Check(outLength >= 0 && outLength <= length);
  // Number characters, single spaces and line feeds only, the separator converted, nothing in
  // front, no space before a line feed, no run of spaces or of line feeds.
  const char dropped = toComma == 1 ? '.' : ',';
  for (int32_t i = 0; i < outLength; ++i) {
    const char c = out[i];
    Check(c != dropped && (std::strchr("0123456789.,eE+- \n", c) != nullptr && c != '\0'));
    if (i == 0) Check(c != ' ' && c != '\n');
    if (i > 0 && c == '\n') Check(out[i - 1] != ' ' && out[i - 1] != '\n');
    if (i > 0 && c == ' ') Check(out[i - 1] != ' ');
  }
  if (outLength > 0) Check(out[outLength - 1] != ' ');
  // Normalised text is its own normal form.
  std::unique_ptr<char[]> again(new char[outLength]);
  int32_t againLength = -7;
  Check(StringConvert(out.get(), outLength, toComma, again.get(), &againLength) == 0);
  Check(againLength == outLength &&
        std::memcmp(again.get(), out.get(), static_cast<size_t>(outLength)) == 0);
}

void Packets(FuzzInput& in) {
  const int32_t n = in.Int(1, 64);
  auto x = Taps(in, n);
  Pair synthesis(in), analysis(in);
  const int32_t depth = in.Small(0, 5), mode = in.Small(0, 3), type = in.Small(0, 4);
  PacketData data{};
  PacketTree tree{};
  const int32_t code = WPacketDecomposition1D(Data(x), n, depth, &synthesis.record,
                                              &analysis.record, mode, type, 1.5, &data, &tree);
  Check(OneOf(code, kTransformCodes) || OneOf(code, {24}));
  for (int steps = 0; steps < 8 && !in.Empty(); ++steps) {
    if (in.Byte() & 1) {
      const int32_t index = in.Int(-2, 70);
      int32_t offset = -7, length = -7, listPos = -7;
      const int32_t found = ReadCoefficient(&data, &tree, index, &offset, &length, &listPos);
      Check(found == 0 || found == 21);
      if (found == 0) {
        Check(listPos >= 0 && listPos < tree.count && tree.nodes[listPos] == index);
        Check(length == tree.lengths[listPos]);
        Check(offset >= 0 && length >= 0 && int64_t{offset} + length <= data.coeffCount);
      }
      if (code == 0 && index >= 0) {
        bool listed = false;
        for (int32_t i = 0; i < tree.count; ++i) listed = listed || tree.nodes[i] == index;
        Check((found == 0) == listed);
      }
    } else {
      // A path of '0' and '1' mostly, sometimes another character; its length as given, or a
      // negative one with no characters.
      const int32_t pathLen = in.Int(-1, 8);
      std::unique_ptr<char[]> path(new char[pathLen > 0 ? pathLen : 0]);
      for (int32_t i = 0; i < pathLen; ++i) {
        const uint8_t b = in.Byte();
        path[i] = b < 250 ? static_cast<char>('0' + (b & 1)) : static_cast<char>(b);
      }
      const double value = in.Double();
      const int32_t wrote = WriteEntropy(value, &data, &tree, path.get(), pathLen);
      Check(wrote == 0 || wrote == 19);
      double back = -7.0;
      const int32_t read = ReadEntropy(&data, &tree, path.get(), pathLen, &back);
      Check(read == wrote);
      if (read == 0) Check(std::memcmp(&back, &value, sizeof value) == 0);
    }
  }
  Check(DeleteData(&data) == 0);
  Check(DeleteTree(&tree) == 0);
}

void Records() {
  Check(FreeCoeffMox(nullptr) == 1);
  CoeffMox* record = AllocCoeffMox();
  if (record == nullptr) return;
  Check(record->first == nullptr && record->second == nullptr);
  Check(record->firstCount == 0 && record->secondCount == 0);
  Check(FreeCoeffMox(record) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  switch (in.Small(0, 7)) {
    case 0:
      Cascade(in);
      break;
    case 1:
      Denoise(in);
      break;
    case 2:
      Detrending(in);
      break;
    case 3:
      Entropy(in);
      break;
    case 4:
      Address(in);
      break;
    case 5:
      Text(in);
      break;
    case 6:
      Packets(in);
      break;
    default:
      Records();
      break;
  }
  return 0;
}
