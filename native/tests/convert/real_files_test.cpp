// The real .dbc files: the implode stream after the header and its CRC-32
// decodes to the record area that the header describes, and the CRC-32 of
// header and records is the one stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf_samples.h"
#include "decompress/blast.h"
#include "stream_harness.h"

namespace quarnelo_test {
namespace {

uint32_t little_endian(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size; i++) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}


TEST(RealFiles, DecodeToTheRecordsWithTheStoredCrc) {
  const std::vector<std::string> files = quarnelo_test::dbc_files_in(QUARNELO_FIXTURES);
  ASSERT_GE(files.size(), 5u) << "fixtures missing in " << QUARNELO_FIXTURES;
  for (const std::filesystem::path path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> file = read_file(path.string());
    ASSERT_GE(file.size(), 32u);
    const uint32_t records = little_endian(file, 4, 4);
    const uint32_t header_size = little_endian(file, 8, 2);
    const uint32_t record_length = little_endian(file, 10, 2);
    ASSERT_GE(file.size(), header_size + 4 + 2);
    const std::vector<uint8_t> stream(file.begin() + header_size + 4, file.end());

    for (size_t block_size : {size_t{1}, size_t{16384}, stream.size()}) {
      SCOPED_TRACE("blocks of " + std::to_string(block_size));
      const DecodeRun run = run_blast(stream, block_size);
      ASSERT_EQ(run.result, BLAST_OK);
      EXPECT_EQ(run.calls_after_end, 0u);
      EXPECT_EQ(run.block_sizes, expected_blocks(run.output.size()));

      // The records, and in most files one 0x1A end byte.
      const size_t record_area = static_cast<size_t>(records) * record_length;
      ASSERT_TRUE(run.output.size() == record_area ||
                  (run.output.size() == record_area + 1 && run.output.back() == 0x1A))
          << run.output.size() << " bytes for " << records << " records of "
          << record_length;
      // Every record starts with its deletion flag.
      for (size_t r = 0; r < records; r++) {
        const uint8_t flag = run.output[r * record_length];
        ASSERT_TRUE(flag == ' ' || flag == '*') << "record " << r;
      }

      std::vector<uint8_t> dbf(file.begin(), file.begin() + header_size);
      dbf.insert(dbf.end(), run.output.begin(), run.output.end());
      EXPECT_EQ(crc32_of(dbf.data(), dbf.size()), little_endian(file, header_size, 4));
    }
  }
}

}  // namespace
}  // namespace quarnelo_test
