// Test tables for the .dbc writer: a table in memory read in blocks, which
// can fail to restart or to read, or change between its two readings; and
// the check that a .dbc file holds a given table.
#ifndef QUARNELO_NATIVE_TESTS_COMPRESS_DBC_HARNESS_H
#define QUARNELO_NATIVE_TESTS_COMPRESS_DBC_HARNESS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "compress/dbc_writer.h"
#include "dbf/dbc_layout.h"
#include "dbf_samples.h"
#include "implode_harness.h"

namespace quarnelo_test {

struct MemoryTable {
  std::vector<uint8_t> first;   // the bytes of the first reading
  std::vector<uint8_t> second;  // of the second; empty for the same bytes
  size_t block = std::numeric_limits<size_t>::max();
  int fail_restart = -1;  // the restart (0 or 1) that fails
  int fail_reading = -1;  // the reading (0 or 1) whose read number fail_read fails
  int fail_read = 0;

  int restarts = 0;
  int reads = 0;  // in the current reading
  size_t position = 0;

  const std::vector<uint8_t>& bytes() const {
    return restarts == 2 && !second.empty() ? second : first;
  }
  static int32_t restart(void* context) {
    MemoryTable* self = static_cast<MemoryTable*>(context);
    const int which = self->restarts++;
    self->position = 0;
    self->reads = 0;
    return which == self->fail_restart ? 1 : 0;
  }
  static uint32_t read(void* context, const uint8_t** next) {
    MemoryTable* self = static_cast<MemoryTable*>(context);
    if (self->restarts - 1 == self->fail_reading && self->reads++ == self->fail_read) {
      return IMPLODE_READ_FAILED;
    }
    const std::vector<uint8_t>& bytes = self->bytes();
    size_t count = bytes.size() - self->position;
    if (count > self->block) count = self->block;
    *next = bytes.data() + self->position;
    self->position += count;
    return static_cast<uint32_t>(count);
  }
  DbcTableReader reader() { return {restart, read, this}; }
};

struct WriteRun {
  int32_t result;
  std::vector<uint8_t> file;
  std::vector<uint32_t> block_sizes;
};

inline WriteRun write_dbc(MemoryTable& table, const ImplodeOptions* options = nullptr,
                          int refuse_block = -1) {
  RecordingSink sink;
  sink.refuse_block = refuse_block;
  const DbcTableReader reader = table.reader();
  const int32_t result = dbc_write(&reader, RecordingSink::write, &sink, options);
  EXPECT_FALSE(sink.bad_size);
  EXPECT_EQ(sink.calls_after_refusal, 0u);
  return {result, sink.bytes, sink.block_sizes};
}

// The file is `table` in .dbc form: its header as it is, the table's CRC-32,
// and a stream of the rest made with the given literal mode and dictionary
// size.
inline void expect_dbc_of(const std::vector<uint8_t>& file, const std::vector<uint8_t>& table,
                          int literal_mode = 0, int dictionary_bits = 6) {
  quarnelo::DbcParts parts;
  ASSERT_TRUE(quarnelo::split_dbc(file.data(), file.size(), &parts));
  ASSERT_LE(parts.header_size, table.size());
  EXPECT_TRUE(std::equal(table.begin(), table.begin() + parts.header_size, file.begin()));
  EXPECT_EQ(parts.stored_crc, crc32_of(table.data(), table.size()));
  const std::vector<uint8_t> stream(parts.stream, parts.stream + parts.stream_size);
  const std::vector<uint8_t> records(table.begin() + parts.header_size, table.end());
  expect_decodes_to(stream, records, literal_mode, dictionary_bits);
}

}  // namespace quarnelo_test

#endif
