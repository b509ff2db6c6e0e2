// The streaming STFT: blocks fed one after another, with the carried-over samples and the time
// offset passed back each time, give the frames of one continuous transform of the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;

using Ref = zel::test::ObjectRef;

std::vector<double> Random(size_t n, unsigned seed) {
  return zel::test::RandomNormal(n, seed);
}

// One stream: its carry array and offset, fed block by block; frames collected as complex rows.
class Stream {
 public:
  Stream(bool complex, const std::vector<double>& window, int32_t H, int32_t N, int32_t offset = 0)
      : complex_(complex),
        window_(10, {static_cast<int32_t>(window.size())}),
        carry_(complex ? 13 : 10, {0}),
        offset_(offset),
        N_(N) {
    std::copy(window.begin(), window.end(), window_.data<double>());
    settings_ = STFTSettings{window_.handle(), H, N};
  }

  // Feeds samples [from, to) of x (per sample: 1 double, or 2 for complex); returns the code.
  int32_t Feed(const std::vector<double>& x, size_t from, size_t to, int32_t* frames = nullptr) {
    const int w = complex_ ? 2 : 1;
    HostArray block(complex_ ? 13 : 10, {static_cast<int32_t>(to - from)});
    std::copy(x.begin() + from * w, x.begin() + to * w, block.data<double>());
    const int32_t code =
        complex_
            ? ZelCxSTFTWithICH(ref_.value, block.handle(), &settings_, carry_.handle(), &offset_)
            : ZelReSTFTWithICH(ref_.value, block.handle(), &settings_, carry_.handle(), &offset_);
    if (code != 0) return code;
    HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
    EXPECT_EQ(ZelGetDataH(ref_.value, 0, realOut.handle(), complexOut.handle()), 0);
    EXPECT_EQ(complexOut.dim(1), complexOut.dim(0) > 0 ? N_ : complexOut.dim(1));
    const auto rows = complexOut.values<Complex>();
    collected_.insert(collected_.end(), rows.begin(), rows.end());
    if (frames) *frames = complexOut.dim(0);
    return code;
  }

  const std::vector<Complex>& frames() const { return collected_; }
  int32_t offset() const { return offset_; }
  int32_t carryLength() const { return carry_.dim(0); }
  uintptr_t ref() const { return ref_.value; }

 private:
  bool complex_;
  Ref ref_;
  HostArray window_, carry_;
  STFTSettings settings_;
  int32_t offset_;
  int32_t N_;
  std::vector<Complex> collected_;
};

// X_i[k] = sum_m x[iH+m] w[m] e^(-2 pi i k (m + o + iH)/N), in long double.
std::vector<Complex> DirectFrames(const std::vector<double>& x, bool complex,
                                  const std::vector<double>& w, int32_t H, int32_t N, int64_t o) {
  const int64_t len = complex ? x.size() / 2 : x.size(), L = w.size();
  const int64_t F = len < L ? 0 : (len - L) / H + 1;
  std::vector<Complex> out;
  for (int64_t i = 0; i < F; ++i) {
    for (int64_t k = 0; k < N; ++k) {
      std::complex<long double> sum = 0;
      for (int64_t m = 0; m < L; ++m) {
        const int64_t j = i * H + m;
        const std::complex<long double> v =
            complex ? std::complex<long double>(x[2 * j], x[2 * j + 1]) : x[j];
        int64_t phase = (k * (m + o + i * H)) % N;
        if (phase < 0) phase += N;
        sum += v * static_cast<long double>(w[m]) *
               std::polar(1.0L, -2 * std::numbers::pi_v<long double> * phase / N);
      }
      out.emplace_back(static_cast<double>(sum.real()), static_cast<double>(sum.imag()));
    }
  }
  return out;
}

void ExpectClose(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  ASSERT_EQ(a.size(), b.size());
  double scale = 0, err = 0;
  for (size_t j = 0; j < a.size(); ++j) {
    scale = std::max(scale, std::abs(b[j]));
    err = std::max(err, std::abs(a[j] - b[j]));
  }
  EXPECT_LE(err, 1e-12 * std::max(scale, 1.0));
}

TEST(StreamingSTFT, RandomBlockSplitsGiveTheFramesOfOneContinuousTransform) {
  struct Case {
    int32_t L, H, N;
  } cases[] = {{64, 16, 64}, {24, 24, 32}, {100, 7, 32}, {5, 3, 8}, {1, 1, 4}};
  std::mt19937 rng(21);
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (complex ? "complex" : "real") << " L " << c.L << " H "
                                        << c.H << " N " << c.N);
      const size_t len = 400;
      const auto x = Random((complex ? 2 : 1) * len, c.L);
      const auto w = Random(c.L, 3);
      Stream stream(complex, w, c.H, c.N);
      size_t at = 0;
      while (at < len) {  // blocks of 0 .. 2L samples, empty and short ones included
        const size_t next = std::min(len, at + rng() % (2 * c.L + 1));
        ASSERT_EQ(stream.Feed(x, at, next), 0);
        at = next;
      }
      ExpectClose(stream.frames(), DirectFrames(x, complex, w, c.H, c.N, 0));
    }
  }
}

TEST(StreamingSTFT, TwoBlocksMatchOneCallOnTheWholeSignal) {
  const auto x = Random(256, 5);
  const auto w = Random(64, 6);
  Stream split(false, w, 16, 64), whole(false, w, 16, 64);
  int32_t first, second, all;
  ASSERT_EQ(split.Feed(x, 0, 100, &first), 0);
  ASSERT_EQ(split.Feed(x, 100, 256, &second), 0);
  ASSERT_EQ(whole.Feed(x, 0, 256, &all), 0);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 10);
  EXPECT_EQ(all, 13);
  ExpectClose(split.frames(), whole.frames());
  EXPECT_EQ(split.offset(), 13 * 16);
  EXPECT_EQ(split.carryLength(), 256 - 13 * 16);
}

TEST(StreamingSTFT, CarryAndOffsetAtTheEdges) {
  const auto w = Random(8, 1);
  const auto x = Random(20, 2);
  {  // nothing at all: no frame, empty carry, 0 x N matrix, offset untouched
    Stream s(false, w, 3, 8, 5);
    int32_t frames = -1;
    ASSERT_EQ(s.Feed(x, 0, 0, &frames), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(s.carryLength(), 0);
    EXPECT_EQ(s.offset(), 5);
    int32_t rows, cols;
    ASSERT_EQ(ZelGetSizeH(s.ref(), &rows, &cols), 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 8);
  }
  {  // L - 1 samples: all carried; then one more completes a frame and L - H stay
    Stream s(false, w, 3, 8);
    ASSERT_EQ(s.Feed(x, 0, 7), 0);
    EXPECT_EQ(s.carryLength(), 7);
    int32_t frames;
    ASSERT_EQ(s.Feed(x, 7, 8, &frames), 0);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(s.carryLength(), 8 - 3);
  }
  {  // an offset of 70 with N = 64 is taken as 6; a negative one by its non-negative remainder
    const auto w64 = Random(64, 3);
    const auto y = Random(200, 4);
    for (int32_t offset : {70, 6, -58}) {
      SCOPED_TRACE(offset);
      Stream s(false, w64, 16, 64, offset);
      int32_t frames;
      ASSERT_EQ(s.Feed(y, 0, 200, &frames), 0);
      EXPECT_EQ(s.offset(), 6 + frames * 16);
      ExpectClose(s.frames(), DirectFrames(y, false, w64, 16, 64, 6));
    }
  }
}

TEST(StreamingSTFT, RefusesBadSettingsAndAStepLongerThanTheWindow) {
  const auto x = Random(50, 1);
  struct Case {
    int32_t L, H, N;
  } bad[] = {{0, 1, 8}, {8, 0, 8}, {8, 1, 12}, {8, 1, 0}, {8, 9, 8}};
  for (const Case& c : bad) {
    SCOPED_TRACE(::testing::Message() << c.L << " " << c.H << " " << c.N);
    Stream s(true, std::vector<double>(c.L, 1.0), c.H, c.N, 3);
    EXPECT_EQ(s.Feed(Random(100, 2), 0, 50), -42619);
    EXPECT_EQ(s.offset(), 3);
    EXPECT_EQ(s.carryLength(), 0);
  }
  Stream s(false, std::vector<double>(8, 1.0), 8, 8);
  HostArray block(10, {4}), carry(10, {0});
  STFTSettings settings{nullptr, 1, 8};
  int32_t offset = 0;
  EXPECT_EQ(ZelReSTFTWithICH(0, block.handle(), &settings, carry.handle(), &offset), -42642);
}

// One call of the streaming STFT on fixed inputs: a carry of 5 samples and offset 3 going in, a
// block of 60 samples; Restore() puts the carry and the offset back as they were.
class StreamCall {
 public:
  StreamCall(bool complex, const std::vector<double>& w, const std::vector<double>& x)
      : complex_(complex),
        type_(complex ? 13 : 10),
        width_(complex ? 2 : 1),
        window_(10, {static_cast<int32_t>(w.size())}),
        block_(type_, {60}),
        carry_(type_, {0}),
        carried_(x.begin(), x.begin() + 5 * width_) {
    std::copy(w.begin(), w.end(), window_.data<double>());
    std::copy(x.begin() + 5 * width_, x.begin() + 65 * width_, block_.data<double>());
    settings_ = STFTSettings{window_.handle(), 4, 16};
    Restore();
  }

  int32_t Run(uintptr_t ref) {
    return complex_ ? ZelCxSTFTWithICH(ref, block_.handle(), &settings_, carry_.handle(), &offset_)
                    : ZelReSTFTWithICH(ref, block_.handle(), &settings_, carry_.handle(), &offset_);
  }
  void Restore() {
    HostArrayHandle h = carry_.handle();
    ASSERT_EQ(NumericArrayResize(type_, 1, &h, 5), 0);
    *static_cast<int32_t*>(*h) = 5;
    std::copy(carried_.begin(), carried_.end(), carry_.data<double>());
    offset_ = 3;
  }
  std::vector<double> carry() const {
    const auto n = static_cast<size_t>(carry_.dim(0)) * width_;
    return std::vector<double>(carry_.data<double>(), carry_.data<double>() + n);
  }
  const std::vector<double>& carried() const { return carried_; }
  int32_t offset() const { return offset_; }

 private:
  bool complex_;
  int32_t type_;
  int width_;
  HostArray window_, block_, carry_;
  std::vector<double> carried_;
  STFTSettings settings_{};
  int32_t offset_ = 3;
};

std::vector<double> ObjectValues(uintptr_t ref) {
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  EXPECT_EQ(ZelGetDataH(ref, 0, realOut.handle(), complexOut.handle()), 0);
  const auto c = complexOut.values<Complex>();
  std::vector<double> v;
  for (const Complex& z : c) v.insert(v.end(), {z.real(), z.imag()});
  return v;
}

TEST(StreamingSTFT, FailedCarryResizeChangesNothing) {
  const auto w = Random(16, 1);
  const auto x = Random(2 * 65, 2);
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex);
    Ref ref;
    zel::test::StoreBaseline(ref.value);
    StreamCall call(complex, w, x);
    // The carry's resize is the call's only one; refused, it leaves the carry, the offset and
    // the object as they were, and the host's value comes back (2 -> -42602).
    const auto last =
        zel::test::FailEachResize([&] { return call.Run(ref.value); }, -42602,
                                  [&](long n) {
                                    EXPECT_EQ(call.carry(), call.carried()) << n;
                                    EXPECT_EQ(call.offset(), 3) << n;
                                    int32_t rows = 0, cols = 0;
                                    ZelOrvoParams p{};
                                    ASSERT_EQ(ZelGetParamH(ref.value, 0, &rows, &cols, &p), 0);
                                    EXPECT_EQ(rows, 0) << n;
                                    EXPECT_EQ(cols, 1) << n;
                                    EXPECT_EQ(p.signalLength, zel::test::kBaselineLength);
                                  });
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.blocksAdded, 1);  // the matrix
    EXPECT_EQ(last.failingRuns, 1);
    // The stream goes on as if the failed call never happened.
    Ref direct;
    StreamCall unfailed(complex, w, x);
    ASSERT_EQ(unfailed.Run(direct.value), 0);
    EXPECT_EQ(call.carry(), unfailed.carry());
    EXPECT_EQ(call.offset(), unfailed.offset());
    EXPECT_EQ(ObjectValues(ref.value), ObjectValues(direct.value));
  }
}

TEST(StreamingSTFT, AllocationFailuresKeepCarryAndOffsetInStep) {
  // The first allocation joins carry and block (-20001; carry, offset and object untouched).
  // Once it is made the carry and the offset move on, whatever then fails: the new record, the
  // reshape and the frame loop's buffers and plan, as for every transform.
  const auto w = Random(16, 1);
  const auto x = Random(2 * 65, 2);
  const zel::test::TransformSites sites{1};
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex);
    Ref direct;
    StreamCall unfailed(complex, w, x);
    ASSERT_EQ(unfailed.Run(direct.value), 0);
    Ref ref;
    zel::test::StoreBaseline(ref.value);
    StreamCall call(complex, w, x);
    const auto last = zel::test::FailEachAllocation(
        [&] { return call.Run(ref.value); }, [&](long n) { return sites.Code(n); },
        [&](long n) {
          EXPECT_EQ(call.carry(), n == 1 ? call.carried() : unfailed.carry()) << n;
          EXPECT_EQ(call.offset(), n == 1 ? 3 : unfailed.offset()) << n;
          sites.ExpectFailed(ref.value, n, 60);
          call.Restore();
        });
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.blocksAdded, 1);  // the matrix
    EXPECT_GT(last.failingRuns, 3);
    EXPECT_EQ(call.carry(), unfailed.carry());
    EXPECT_EQ(call.offset(), unfailed.offset());
    EXPECT_EQ(ObjectValues(ref.value), ObjectValues(direct.value));
  }
}

}  // namespace
