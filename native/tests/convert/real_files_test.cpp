// The real .dbc files (the fixtures, and the outside corpus when one is
// given): the implode stream after the header and its CRC-32 decodes to the
// records that the header declares, in input blocks of any size, with the
// stored CRC-32; and dbc2dbf writes exactly the header and those records.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dbc2dbf_call.h"
#include "dbc_files.h"
#include "dbf/dbf_header.h"
#include "stream_harness.h"
#include "temp_dir.h"

namespace quarnelo_test {
namespace {

TEST(RealFiles, DecodeAndConvertToTheDeclaredRecords) {
  const std::vector<std::string> paths = real_dbc_files(QUARNELO_FIXTURES, QUARNELO_CORPUS);
  ASSERT_FALSE(paths.empty()) << "no .dbc file in " << QUARNELO_FIXTURES;
  TempDir dir;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const DbcFile file = read_dbc_file(path);
    const quarnelo::DbcParts& parts = file.parts;
    ASSERT_GE(parts.header_size, quarnelo::DBF_FIXED_SIZE);
    const uint32_t records = quarnelo::read_le32(parts.header + 4);
    const uint32_t record_length = quarnelo::read_le16(parts.header + 10);
    const size_t record_area = static_cast<size_t>(records) * record_length;
    const Bytes header(parts.header, parts.header + parts.header_size);

    Bytes decoded;
    const Bytes stream = file.stream();
    for (size_t block_size : {size_t{1}, size_t{16384}, stream.size()}) {
      SCOPED_TRACE("blocks of " + std::to_string(block_size));
      const DecodeRun run = run_blast(stream, block_size);
      ASSERT_EQ(run.result, BLAST_OK);
      EXPECT_EQ(run.calls_after_end, 0u);
      EXPECT_EQ(run.block_sizes, expected_blocks(run.output.size()));
      // The records, and in most files one 0x1A end byte.
      ASSERT_TRUE(run.output.size() == record_area ||
                  (run.output.size() == record_area + 1 && run.output.back() == 0x1A))
          << run.output.size() << " bytes for " << records << " records of " << record_length;
      for (size_t r = 0; r < records; r++) {
        const uint8_t flag = run.output[r * record_length];
        ASSERT_TRUE(flag == ' ' || flag == '*') << "deletion flag of record " << r;
      }
      EXPECT_EQ(crc32_of(run.output.data(), run.output.size(),
                         crc32_of(header.data(), header.size())),
                parts.stored_crc);
      decoded = run.output;
    }

    const std::string output = dir.file(std::filesystem::path(path).filename().string() + ".dbf");
    const Outcome outcome = convert(path, output);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.message, kSuccess);
    Bytes expected = header;
    expected.insert(expected.end(), decoded.begin(), decoded.end());
    EXPECT_EQ(difference(read_file(output), expected), "");
  }
}

}  // namespace
}  // namespace quarnelo_test
