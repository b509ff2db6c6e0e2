// Reads a fuzzer's bytes as a stream of the values an entry point takes. Past the end every read
// gives zero, so any input decodes to some complete call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zel::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <class T>
  T Take() {
    T value{};
    const size_t n = size_ - at_ < sizeof(T) ? size_ - at_ : sizeof(T);
    if (n > 0) std::memcpy(&value, data_ + at_, n);
    at_ += n;
    return value;
  }
  // A whole number in [lo, hi], from one to four bytes.
  int32_t Int(int32_t lo, int32_t hi) {
    const auto span = static_cast<uint64_t>(int64_t{hi} - lo) + 1;
    const uint64_t raw = span <= 256     ? Take<uint8_t>()
                         : span <= 65536 ? Take<uint16_t>()
                                         : Take<uint32_t>();
    return static_cast<int32_t>(lo + static_cast<int64_t>(raw % span));
  }
  // Any double, NaN, infinities and subnormals included, half the time; else a small ordinary one.
  double Double() {
    if (Take<uint8_t>() & 1) return Take<double>();
    return static_cast<double>(Take<int16_t>()) / 64.0;
  }
  uint8_t Byte() { return Take<uint8_t>(); }
  // lo + (one byte mod the span): small ranges, where one byte each keeps inputs short.
  int32_t Small(int32_t lo, int32_t hi) { return lo + Byte() % (hi - lo + 1); }
  // A finite sample from one byte: -4 … 3.97 in steps of 1/32.
  double Sample() { return (static_cast<int32_t>(Byte()) - 128) / 32.0; }
  // As Sample, but byte 255 is NaN and 254 infinity.
  double SampleOrSpecial() {
    const uint8_t b = Byte();
    if (b == 255) return __builtin_nan("");
    if (b == 254) return __builtin_inf();
    return (static_cast<int32_t>(b) - 128) / 32.0;
  }
  bool Empty() const { return at_ >= size_; }
  size_t Remaining() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace zel::fuzz
