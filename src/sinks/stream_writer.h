// Bytes written to a stdio stream (standard output or a scratch file), with
// the first failure kept: once a write has failed, nothing more is written.
#ifndef QUARNELO_SINKS_STREAM_WRITER_H
#define QUARNELO_SINKS_STREAM_WRITER_H

#include <cstddef>
#include <cstdio>

namespace quarnelo {

class StreamWriter {
 public:
  explicit StreamWriter(std::FILE* file) : file_(file) {}
  // False when this or an earlier write failed.
  bool write(const void* data, size_t size);
  // Hands the stream's buffer to the system; false on failure.
  bool flush();
  // The errno of the failure, 0 when none.
  int error() const { return error_; }
  // The stream, for a writer that puts its bytes there itself (Parquet).
  std::FILE* file() const { return file_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

}  // namespace quarnelo

#endif
