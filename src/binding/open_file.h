// A file opened for reading in binary mode, closed when the object goes.
#ifndef QUARNELO_BINDING_OPEN_FILE_H
#define QUARNELO_BINDING_OPEN_FILE_H

#include <cerrno>
#include <cstdio>
#include <string>

namespace quarnelo {

class OpenFile {
 public:
  explicit OpenFile(const std::string& path, const char* mode = "rb") {
    errno = 0;
    file_ = std::fopen(path.c_str(), mode);
    error_ = file_ == nullptr ? (errno != 0 ? errno : ENOENT) : 0;
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(); }

  std::FILE* get() const { return file_; }
  int error() const { return error_; }
  // Closes the file; false when closing failed (buffered output lost).
  bool close() {
    if (file_ == nullptr) return true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }

 private:
  std::FILE* file_ = nullptr;
  int error_ = 0;
};

}  // namespace quarnelo

#endif
