// Working memory of all three libraries. Every buffer comes from Allocate and goes back through
// Free; nothing in an arithmetic path allocates any other way, so out-of-memory is a code (never
// an exception) and a test can make any allocation fail to drive the failure paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace zel {

// Null on failure, on a byte count that overflows, or when the fault switch says so.
// Allocate(0) returns a valid, unique pointer.
[[nodiscard]] void* Allocate(std::size_t bytes) noexcept;
void Free(void* block) noexcept;

// Bytes for count elements of size each; false when the product overflows size_t.
[[nodiscard]] inline bool BytesFor(std::size_t count, std::size_t size, std::size_t* bytes) {
  if (size != 0 && count > SIZE_MAX / size) return false;
  *bytes = count * size;
  return true;
}

namespace testing {
// Test-only fault switch, per thread: the k-th allocation from now on (k = 1: the next one)
// fails; with persistent, every allocation after it fails as well. k <= 0 disarms.
void FailAllocation(long k, bool persistent = false) noexcept;
void ClearAllocationFailure() noexcept;
// True when an armed failure has fired since the switch was last set.
bool AllocationFailureFired() noexcept;
// Live blocks of this library, over all threads (for leak checks without a sanitizer).
long LiveAllocations() noexcept;
// The most bytes held at once (over all threads) since ResetPeakBytes, as the system allocator
// sizes the blocks: the working memory a call needs, for benchmarks.
std::size_t PeakBytes() noexcept;
void ResetPeakBytes() noexcept;
}  // namespace testing

// An owned array of trivially copyable T from the allocation layer, freed by its destructor.
//   auto work = Buffer<double>::Allocate(n + 2 * L);
//   if (!work) return kNoMemory;
template <class T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T>, "Buffer holds plain numbers and records");

 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  Buffer& operator=(Buffer&& other) noexcept {
    if (this != &other) {
      Free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~Buffer() { Free(data_); }

  // Uninitialised storage for count elements; empty (false) on failure. The count is 64-bit so
  // that callers compute products and sums of sizes in 64 bits: on a 32-bit platform a count
  // past size_t is refused here instead of wrapping, in the caller, to a small buffer that is
  // then overrun.
  [[nodiscard]] static Buffer Allocate(std::uint64_t count) noexcept {
    Buffer b;
    std::size_t bytes;
    if (count > SIZE_MAX || !BytesFor(static_cast<std::size_t>(count), sizeof(T), &bytes)) {
      return b;
    }
    b.data_ = static_cast<T*>(zel::Allocate(bytes));
    if (b.data_) b.size_ = static_cast<std::size_t>(count);
    return b;
  }
  // Zero-filled storage for count elements; empty (false) on failure.
  [[nodiscard]] static Buffer Zeroed(std::uint64_t count) noexcept {
    Buffer b = Allocate(count);
    if (b.data_ && count) std::memset(static_cast<void*>(b.data_), 0, b.size_ * sizeof(T));
    return b;
  }

  explicit operator bool() const noexcept { return data_ != nullptr; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }

  // Gives up ownership; the caller frees the block with zel::Free.
  [[nodiscard]] T* Release() noexcept {
    size_ = 0;
    return std::exchange(data_, nullptr);
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// Constructs a T in memory from the allocation layer; null on failure. Pair with Delete.
template <class T, class... Args>
[[nodiscard]] T* New(Args&&... args) noexcept {
  void* mem = Allocate(sizeof(T));
  if (!mem) return nullptr;
  return ::new (mem) T(std::forward<Args>(args)...);
}

template <class T>
void Delete(T* object) noexcept {
  if (!object) return;
  object->~T();
  Free(object);
}

}  // namespace zel
