// Reading the coefficient file. The text is a few blocks of numbers, each preceded by header
// lines and followed by an empty line:
//
//   lowpass taps                    <- header: the line does not start with a digit or sign
//   0.48 0.83 0.22 -0.13            <- block 1
//                                   <- empty line: block 1 ends
//   highpass taps
//   -0.13 -0.22 0.83 -0.48          <- block 2, and so on up to four blocks
//
// The rules are those the files in circulation were written against, quirks included: a number
// starts only at a digit or sign, and a block continued on a new line loses that line's first
// non-blank character (so "-3" there continues the block as 3).
#include "wavelet/coefficient_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/source/memory/allocation.h"
#include "wavelet/entry.h"

namespace zel::wav {
namespace {

constexpr int kEnd = -1;  // no byte left

// Where the bytes come from: a block of memory, or a file read in chunks.
class MemoryBytes {
 public:
  MemoryBytes(const char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  int Next() { return at_ < size_ ? static_cast<unsigned char>(bytes_[at_++]) : kEnd; }

 private:
  const char* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class FileBytes {
 public:
  explicit FileBytes(std::FILE* file) : file_(file) {}
  int Next() {
    if (at_ == filled_) {
      filled_ = std::fread(chunk_, 1, sizeof chunk_, file_);
      at_ = 0;
      if (filled_ == 0) return kEnd;
    }
    return static_cast<unsigned char>(chunk_[at_++]);
  }

 private:
  std::FILE* file_;
  unsigned char chunk_[4096];
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

// Text mode over raw bytes: CR LF reads as one LF, so that a file written with either line end
// is read alike (a lone CR stays a CR).
template <class Raw>
class TextBytes {
 public:
  explicit TextBytes(Raw& raw) : raw_(raw) {}
  int Next() {
    int c;
    if (pending_ != kNone) {
      c = pending_;
      pending_ = kNone;
    } else {
      c = raw_.Next();
    }
    if (c == '\r') {
      const int after = raw_.Next();
      if (after == '\n') return '\n';
      pending_ = after;
    }
    return c;
  }

 private:
  static constexpr int kNone = -2;
  Raw& raw_;
  int pending_ = kNone;
};

bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}
bool IsDigitOrSign(int c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-';
}
bool IsNumberCharacter(int c) {
  return IsDigitOrSign(c) || c == 'E' || c == 'e' || c == '.' || c == ',';
}

// The run-time's text-to-double conversion follows the locale's decimal separator. It is asked
// once per call which one it expects, and every number is rewritten to it before conversion.
char ExpectedDecimalSeparator() {
  char probe[] = "3,6";
  return std::strtod(probe, nullptr) == 3.6 ? ',' : '.';
}

// One block's array: room for 100 values to begin with, enlarged to the next multiple of 100
// whenever the count reaches a multiple of 100. The count lives in the caller's record.
class BlockArray {
 public:
  static constexpr std::size_t kStep = 100;

  [[nodiscard]] Status Start(std::int32_t* count) {
    values_ = Buffer<double>::Allocate(kStep);
    if (!values_) return kNoMemory;
    count_ = count;
    *count_ = 0;
    return kOk;
  }

  [[nodiscard]] Status Append(double value) {
    if (*count_ == INT32_MAX) return kNoMemory;  // the record can't count further
    const auto n = static_cast<std::size_t>(*count_);
    values_[n] = value;
    *count_ += 1;
    if ((n + 1) % kStep != 0) return kOk;
    auto larger = Buffer<double>::Allocate(((n + 1) / kStep + 1) * kStep);
    if (!larger) return kNoMemory;
    std::memcpy(larger.data(), values_.data(), (n + 1) * sizeof(double));
    values_ = std::move(larger);
    return kOk;
  }

  double* Release() { return values_.Release(); }

 private:
  Buffer<double> values_;
  std::int32_t* count_ = nullptr;
};

template <class Source>
class BlockReader {
 public:
  BlockReader(Source& source, char separator) : source_(source), separator_(separator) {}

  // Spaces and tabs, then whole header lines, up to the digit or sign that opens the block.
  // Blanks are skipped only in front of the first line examined.
  [[nodiscard]] Status FindBlock() {
    c_ = source_.Next();
    while (IsBlank(c_)) c_ = source_.Next();
    if (c_ == kEnd) return kFileTruncated;
    while (!IsDigitOrSign(c_)) {
      while (c_ != '\n') {
        c_ = source_.Next();
        if (c_ == kEnd) return kFileTruncated;
      }
      c_ = source_.Next();
      if (c_ == kEnd) return kFileTruncated;
    }
    return kOk;
  }

  // Numbers until the empty line that ends the block (or, with mayEndAtFileEnd, the end of the
  // text after a line feed). Starts on the digit or sign that FindBlock stopped at.
  [[nodiscard]] Status ReadBlock(BlockArray& array, bool mayEndAtFileEnd) {
    for (;;) {
      char token[kTokenBufferBytes];
      std::size_t length = 0;
      while (IsNumberCharacter(c_)) {
        if (length + 1 < kTokenBufferBytes) token[length++] = ConvertSeparator(c_);
        c_ = source_.Next();
      }
      if (c_ == kEnd) return kFileTruncated;  // the last number runs into the end of the text
      token[length] = '\0';
      const Status appended = array.Append(std::strtod(token, nullptr));
      if (appended != kOk) return appended;

      // On to the next digit or sign, dropping whatever else comes first; a line feed ends the
      // block at an empty line, or continues it with the next line's first non-blank dropped.
      while (!IsDigitOrSign(c_)) {
        if (c_ == '\n') {
          c_ = source_.Next();
          while (IsBlank(c_)) c_ = source_.Next();
          if (c_ == '\n') return kOk;
          if (c_ == kEnd) return mayEndAtFileEnd ? kOk : kFileTruncated;
        } else if (c_ == kEnd) {
          return kFileTruncated;
        }
        c_ = source_.Next();
      }
    }
  }

 private:
  char ConvertSeparator(int c) const {
    if (c == '.' || c == ',') return separator_;
    return static_cast<char>(c);
  }

  Source& source_;
  char separator_;
  int c_ = kEnd;
};

// Block b (0..3) goes to: 0 first->first, 1 first->second, 2 second->first, 3 second->second;
// with first null the first two blocks go to second.
template <class Source>
Status ReadBlocks(Source& source, char separator, CoeffMox* first, CoeffMox* second) {
  CoeffMox* records[2] = {first, second};
  if (first == nullptr) records[0] = second, records[1] = nullptr;
  const int blocks = records[0] == nullptr ? 0 : records[1] == nullptr ? 2 : 4;

  BlockReader<Source> reader(source, separator);
  BlockArray arrays[4];
  for (int b = 0; b < blocks; ++b) {
    CoeffMox* record = records[b / 2];
    Status s = reader.FindBlock();
    if (s != kOk) return s;
    s = arrays[b].Start(b % 2 == 0 ? &record->firstCount : &record->secondCount);
    if (s != kOk) return s;
    s = reader.ReadBlock(arrays[b], b == 3);
    if (s != kOk) return s;
  }
  for (int b = 0; b < blocks; ++b) {
    CoeffMox* record = records[b / 2];
    (b % 2 == 0 ? record->first : record->second) = arrays[b].Release();
  }
  return kOk;
}

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

Status ReadCoefficientText(const char* bytes, std::size_t size, CoeffMox* first, CoeffMox* second) {
  const char separator = ExpectedDecimalSeparator();
  MemoryBytes raw(bytes, size);
  TextBytes<MemoryBytes> text(raw);
  return ReadBlocks(text, separator, first, second);
}

Status ReadCoefficientFile(const char* path, CoeffMox* first, CoeffMox* second) {
  const char separator = ExpectedDecimalSeparator();
  if (path == nullptr) return kFileNotOpened;
  const FileCloser file{std::fopen(path, "r")};
  if (file.file == nullptr) return kFileNotOpened;
  FileBytes raw(file.file);
  TextBytes<FileBytes> text(raw);
  return ReadBlocks(text, separator, first, second);
}

}  // namespace zel::wav
