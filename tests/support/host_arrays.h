// Host arrays for tests: made and freed through the host stand-in, as a host program would.
#pragma once

#include <complex>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "standins/qrt/qrt.h"

namespace zel::test {

// Owns one host array: the constructor makes it through QrtNewArray and the destructor frees it. A
// move hands the handle over and nulls the source, so only one owner frees the array.
class HostArray {
 public:
  // The dims are copied into a vector because QrtNewArray takes a pointer to the sizes.
  HostArray(int32_t typeCode, std::initializer_list<int32_t> dims)
      : type_(typeCode), numDims_(static_cast<int32_t>(dims.size())) {
    std::vector<int32_t> d(dims);
    handle_ = QrtNewArray(typeCode, numDims_, d.data());
  }
  ~HostArray() { QrtFreeArray(handle_); }
  HostArray(const HostArray&) = delete;
  HostArray& operator=(const HostArray&) = delete;
  HostArray(HostArray&& other) noexcept
      : type_(other.type_), numDims_(other.numDims_), handle_(other.handle_) {
    other.handle_ = nullptr;
  }

  HostArrayHandle handle() const { return handle_; }
  int32_t dim(int d) const { return QrtGetDim(handle_, d); }
  template <class T>
  T* data() const {
    // The type and the number of dimensions are kept so that QrtElements can find where the
    // elements start after the sizes.
    return static_cast<T*>(QrtElements(handle_, type_, numDims_));
  }
  template <class T>
  std::vector<T> values() const {
    // The count is the product of every dimension, taken in int64 so that two large int32 sizes do
    // not wrap.
    int64_t n = 1;
    for (int d = 0; d < numDims_; ++d) n *= dim(d);
    return std::vector<T>(data<T>(), data<T>() + n);
  }

 private:
  int32_t type_;
  int32_t numDims_;
  HostArrayHandle handle_;
};

inline HostArray DoubleMatrix(int32_t rows, int32_t cols, const std::vector<double>& values) {
  HostArray a(10, {rows, cols});
  // The values are written in order from element 0.
  for (size_t i = 0; i < values.size(); ++i) a.data<double>()[i] = values[i];
  return a;
}

}  // namespace zel::test
