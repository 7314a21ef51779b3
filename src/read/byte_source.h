// Where the bytes of a file come from: a file read in blocks, or a filter
// over another source. A source is read once, front to back; nothing seeks,
// so standard input and pipes serve as well as files.
#ifndef QUARNELO_READ_BYTE_SOURCE_H
#define QUARNELO_READ_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quarnelo {

constexpr uint64_t UNKNOWN_SIZE = UINT64_MAX;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `buffer` and returns how many; fewer only at
  // the end of the source or on a failure, 0 when nothing is left.
  virtual size_t read(uint8_t* buffer, size_t size) = 0;
  // The errno of a failed read, 0 when none failed.
  virtual int error() const = 0;
  // The total number of bytes the source will give, when known in advance
  // (a regular file), else UNKNOWN_SIZE.
  virtual uint64_t size() const = 0;
};

// A file open for reading. The source does not close it.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file);
  size_t read(uint8_t* buffer, size_t size) override;
  int error() const override { return error_; }
  uint64_t size() const override { return size_; }

 private:
  std::FILE* file_;
  uint64_t size_;
  int error_ = 0;
};

// Bytes held in memory.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(uint8_t* buffer, size_t size) override;
  int error() const override { return 0; }
  uint64_t size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t done_ = 0;
};

}  // namespace quarnelo

#endif
