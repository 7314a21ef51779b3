/*
 * Feeds a table to dbc_write through callbacks: one rewinds the file, one hands out its next
 * block, one passes compressed bytes to the StreamWriter. The two reading callbacks share a
 * TableFile on the stack of compress_table, valid only until that call returns. The table must be
 * seekable, since a restart seeks to offset 0.
 */
#include "table_compression.h"

#include <sys/types.h>

#include <memory>

#include "compress/dbc_writer.h"
#include "interrupt.h"

namespace quarnelo::tool {

namespace {

constexpr uint32_t READ_BLOCK = 128 * 1024;

// The table file as the writer reads it; the bytes of both readings count
// for progress.
struct TableFile {
  std::FILE* file;
  ProgressSlot progress;
  // A restart leaves this alone, so two full passes over 300000 bytes end at 600000.
  uint64_t read = 0;
  std::unique_ptr<uint8_t[]> buffer{new uint8_t[READ_BLOCK]};
};

int32_t restart_table(void* context) {
  TableFile* table = static_cast<TableFile*>(context);
  // fseeko does not clear the error flag, and one left set would make read_table_bytes take a
  // later normal end for a failure.
  std::clearerr(table->file);
  return fseeko(table->file, 0, SEEK_SET) == 0 ? 0 : 1;
}

uint32_t read_table_bytes(void* context, const uint8_t** next) {
  TableFile* table = static_cast<TableFile*>(context);
  if (interrupted()) return IMPLODE_READ_FAILED;
  const size_t count = std::fread(table->buffer.get(), 1, READ_BLOCK, table->file);
  if (count == 0) return std::ferror(table->file) ? IMPLODE_READ_FAILED : 0;
  table->read += count;
  table->progress.report(table->read);
  *next = table->buffer.get();
  return static_cast<uint32_t>(count);
}

int32_t write_dbc_bytes(void* context, const uint8_t* data, uint32_t count) {
  return static_cast<StreamWriter*>(context)->write(data, count) ? 0 : 1;
}

}  // namespace

int32_t compress_table(std::FILE* table, StreamWriter* out, bool best, const ProgressSlot& progress) {
  TableFile source{table, progress};
  const DbcTableReader reader = {restart_table, read_table_bytes, &source};
  ImplodeOptions options{};
  options.level = best ? IMPLODE_LEVEL_BEST : IMPLODE_LEVEL_DEFAULT;
  return dbc_write(&reader, write_dbc_bytes, out, &options);
}

}  // namespace quarnelo::tool
