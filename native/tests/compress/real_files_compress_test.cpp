// The real files, decompressed and written again: the same header and CRC-32
// as the publisher's, a stream that decodes to the same records and is no
// larger than the publisher's, and a file that dbc2dbf converts back to the
// exact table.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compress/dbc_writer.h"
#include "convert/dbc2dbf.h"
#include "dbc_files.h"
#include "dbc_harness.h"
#include "dbf/dbc_layout.h"
#include "dbf_samples.h"
#include "stream_harness.h"
#include "temp_dir.h"

namespace quarnelo_test {
namespace {

// Builds a table from each real file by putting its header in front of the records blast decodes,
// then compresses that table again. One test writes in memory at both levels and compares the CRC
// and stream size with the original's; the other goes through files on disk and back through
// dbc2dbf. Both take their tables from real_files, so blast's output is the expected data
// throughout.
struct RealFile {
  std::string name;
  std::vector<uint8_t> file;   // as published
  std::vector<uint8_t> table;  // header and decoded records
  quarnelo::DbcParts parts;
};

std::vector<RealFile> real_files() {
  std::vector<RealFile> files;
  for (const std::string& path : real_dbc_files(QUARNELO_FIXTURES, QUARNELO_CORPUS)) {
    RealFile real;
    real.name = std::filesystem::path(path).filename().string();
    real.file = read_file(path);
    // A file that does not split or decode is dropped here without a failure. The tests notice
    // only through their minimum of five files, which also keeps their loops from passing on an
    // empty list.
    if (!quarnelo::split_dbc(real.file.data(), real.file.size(), &real.parts)) continue;
    const std::vector<uint8_t> stream(real.parts.stream, real.parts.stream + real.parts.stream_size);
    const DecodeRun run = run_blast(stream);
    if (run.result != BLAST_OK) continue;
    real.table.assign(real.file.begin(), real.file.begin() + real.parts.header_size);
    real.table.insert(real.table.end(), run.output.begin(), run.output.end());
    files.push_back(std::move(real));
  }
  return files;
}

TEST(RealFilesCompressed, MatchThePublishersFilesAndAreNoLarger) {
  const std::vector<RealFile> files = real_files();
  ASSERT_GE(files.size(), 5u) << "fixtures missing or unreadable in " << QUARNELO_FIXTURES;
  for (const RealFile& real : files) {
    for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
      SCOPED_TRACE(real.name + (level == IMPLODE_LEVEL_BEST ? ", best" : ", default"));
      MemoryTable table;
      table.first = real.table;
      table.block = 16384;
      const ImplodeOptions options = {0, 6, level};
      const WriteRun run = write_dbc(table, &options);
      ASSERT_EQ(run.result, DBC_WRITE_OK);
      expect_dbc_of(run.file, real.table);
      quarnelo::DbcParts ours;
      ASSERT_TRUE(quarnelo::split_dbc(run.file.data(), run.file.size(), &ours));
      EXPECT_EQ(ours.stored_crc, real.parts.stored_crc);
      // Equal size is enough, but the limit holds for the default level as well as the best one.
      EXPECT_LE(ours.stream_size, real.parts.stream_size);
    }
  }
}

TEST(RealFilesCompressed, ConvertBackWithDbc2dbf) {
  const std::vector<RealFile> files = real_files();
  ASSERT_GE(files.size(), 5u);
  TempDir dir;
  for (const RealFile& real : files) {
    SCOPED_TRACE(real.name);
    const std::string dbf = dir.file(real.name + ".dbf");
    const std::string dbc = dir.file(real.name + ".dbc");
    const std::string back = dir.file(real.name + ".back.dbf");
    write_file(dbf, real.table);
    std::FILE* in = std::fopen(dbf.c_str(), "rb");
    std::FILE* out = std::fopen(dbc.c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(dbc_write_file(in, out, nullptr), DBC_WRITE_OK);
    std::fclose(in);
    // Closing flushes what is still buffered, so a write error may show only here, and dbc2dbf
    // must not open the file by name before that.
    ASSERT_EQ(std::fclose(out), 0);

    // dbc2dbf takes pointers to non-const char, so the paths are copied; the iterators leave out
    // the terminating null, which is added by hand.
    std::vector<char> input(dbc.begin(), dbc.end()), output(back.begin(), back.end());
    input.push_back('\0');
    output.push_back('\0');
    // Taken only after push_back, which may move the buffer.
    char* input_path = input.data();
    char* output_path = output.data();
    // Starts as a value other than success, so a call that leaves it unset fails the check.
    int status = -1;
    char* message = nullptr;
    dbc2dbf(&input_path, &output_path, &status, &message);
    EXPECT_EQ(status, 0) << message;
    EXPECT_TRUE(read_file(back) == real.table);
  }
}

}  // namespace
}  // namespace quarnelo_test
