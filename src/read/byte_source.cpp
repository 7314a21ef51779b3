/*
 * Serves bytes front to back from an open stdio file or from memory; a file's size is fixed at
 * construction, as what is left from its position at that moment.
 */
#include "byte_source.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

namespace quarnelo {

namespace {

// The bytes left in a regular file from its current position; UNKNOWN_SIZE
// for pipes, terminals and anything whose size cannot be told.
uint64_t bytes_left(std::FILE* file) {
#if defined(_WIN32)
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    return UNKNOWN_SIZE;
  }
  const long long position = _ftelli64(file);
#else
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return UNKNOWN_SIZE;
  const long long position = ftello(file);
#endif
  if (position < 0 || info.st_size < position) return UNKNOWN_SIZE;
  // A 1000-byte file standing at position 200 gives 800.
  return static_cast<uint64_t>(info.st_size - position);
}

}  // namespace

FileSource::FileSource(std::FILE* file) : file_(file), size_(bytes_left(file)) {}

size_t FileSource::read(uint8_t* buffer, size_t size) {
  if (size == 0 || error_ != 0) return 0;
  errno = 0;
  const size_t got = std::fread(buffer, 1, size, file_);
  // A short count without ferror() is just the end of the file. A failure is kept and makes later
  // reads return 0; EIO stands in when errno stayed 0, which would read as no failure.
  if (got < size && std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
  return got;
}

size_t MemorySource::read(uint8_t* buffer, size_t size) {
  const size_t left = size_ - done_;
  const size_t count = size < left ? size : left;
  // memcpy() must not be given a null pointer, even for no bytes.
  if (count > 0) std::memcpy(buffer, data_ + done_, count);
  done_ += count;
  return count;
}

}  // namespace quarnelo
