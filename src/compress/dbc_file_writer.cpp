// dbc_write_file: dbc_write with stdio streams on both sides.
#include <cstdint>
#include <cstdio>

#include "dbc_writer.h"

namespace quarnelo {
namespace {

#if defined(_WIN32)
using FileOffset = long long;
// 64-bit offsets, since long, which ftell returns, has 32 bits on Windows.
FileOffset tell(std::FILE* file) { return _ftelli64(file); }
int seek(std::FILE* file, FileOffset offset) { return _fseeki64(file, offset, SEEK_SET); }
#else
using FileOffset = off_t;
FileOffset tell(std::FILE* file) { return ftello(file); }
int seek(std::FILE* file, FileOffset offset) { return fseeko(file, offset, SEEK_SET); }
#endif

constexpr uint32_t READ_BLOCK = 16384;

// The buffer lives here so that the bytes given out by read_file stay valid until its next call.
struct FileTable {
  std::FILE* file;
  FileOffset start;
  uint8_t buffer[READ_BLOCK];
};

int32_t restart_file(void* context) {
  FileTable* table = static_cast<FileTable*>(context);
  // Seeking clears the end-of-file mark but not an error mark, which read_file would take for a
  // failure at the plain end of the table.
  std::clearerr(table->file);
  return seek(table->file, table->start) == 0 ? 0 : 1;
}

uint32_t read_file(void* context, const uint8_t** next) {
  FileTable* table = static_cast<FileTable*>(context);
  const size_t count = std::fread(table->buffer, 1, READ_BLOCK, table->file);
  // A short count is passed on as it is; only a count of 0 needs ferror to tell the end from a
  // failure.
  if (count == 0) return std::ferror(table->file) ? IMPLODE_READ_FAILED : 0;
  *next = table->buffer;
  return static_cast<uint32_t>(count);
}

int32_t write_file(void* context, const uint8_t* data, uint32_t count) {
  return std::fwrite(data, 1, count, static_cast<std::FILE*>(context)) == count ? 0 : 1;
}

}  // namespace
}  // namespace quarnelo

extern "C" int32_t dbc_write_file(FILE* table, FILE* dbc, const ImplodeOptions* options) {
  using namespace quarnelo;
  if (table == nullptr) return DBC_WRITE_READ_FAILED;
  if (dbc == nullptr) return DBC_WRITE_OUTPUT_FAILED;
  FileTable source;
  source.file = table;
  // The table begins at the stream's current position, which need not be 0, and restart_file
  // returns there.
  source.start = tell(table);
  // A pipe is caught here, before any output.
  if (source.start < 0) return DBC_WRITE_NOT_SEEKABLE;
  const DbcTableReader reader = {restart_file, read_file, &source};
  // The stream is flushed below whatever this result is, but an earlier failure is returned in
  // preference to a failed flush.
  const int32_t result = dbc_write(&reader, write_file, dbc, options);
  // What the stream holds back goes out only now: a failure here (a full
  // disk) leaves the file incomplete.
  if (std::fflush(dbc) != 0 && result == DBC_WRITE_OK) return DBC_WRITE_OUTPUT_FAILED;
  return result;
}
