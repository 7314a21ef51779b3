#include "stream_writer.h"

#include <cerrno>

namespace quarnelo {

bool StreamWriter::write(const void* data, size_t size) {
  if (error_ != 0) return false;
  if (size == 0) return true;
  errno = 0;
  if (std::fwrite(data, 1, size, file_) == size) return true;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

bool StreamWriter::flush() {
  if (error_ != 0) return false;
  errno = 0;
  if (std::fflush(file_) == 0 && !std::ferror(file_)) return true;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace quarnelo
