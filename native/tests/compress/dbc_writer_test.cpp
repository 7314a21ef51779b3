// The .dbc writer: generated tables that convert back, the tables it refuses
// before writing anything, failures of the table and of the output on either
// reading, a table that changes between its readings, and the stdio form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "compress/dbc_writer.h"
#include "dbc_harness.h"
#include "dbf_samples.h"
#include "temp_dir.h"

namespace quarnelo_test {
namespace {

// A header of `size` bytes (at least 33) for records of `record_length`:
// one character field, then 0x0D and zeros up to the header size.
std::vector<uint8_t> bare_table(uint32_t header_size, uint32_t records, uint32_t record_length) {
  // The header needs at least 33 bytes, as the 0x0D goes to byte 32. From 65 bytes on there is
  // room for one 32-byte descriptor, and the 0x0D moves to byte 64; smaller sizes leave the table
  // without a field. No 0x1A is appended.
  std::vector<uint8_t> t(header_size, 0);
  t[0] = 0x03;
  for (int i = 0; i < 4; i++) t[4 + i] = static_cast<uint8_t>(records >> (8 * i));
  t[8] = static_cast<uint8_t>(header_size);
  t[9] = static_cast<uint8_t>(header_size >> 8);
  t[10] = static_cast<uint8_t>(record_length);
  t[11] = static_cast<uint8_t>(record_length >> 8);
  if (header_size >= 65) {
    std::memcpy(&t[32], "NAME", 4);
    t[32 + 11] = 'C';
    t[32 + 16] = static_cast<uint8_t>(record_length - 1);
    t[64] = 0x0D;
  } else {
    t[32] = 0x0D;
  }
  for (uint32_t r = 0; r < records; r++) {
    t.push_back(' ');
    // The letters move on by one from record to record, so neighbours differ: record 0 begins with
    // BCD, record 1 with CDE.
    for (uint32_t i = 1; i < record_length; i++) t.push_back(static_cast<uint8_t>('A' + (r + i) % 26));
  }
  return t;
}

std::vector<uint8_t> with_header_size(std::vector<uint8_t> table, uint32_t header_size) {
  table[8] = static_cast<uint8_t>(header_size);
  table[9] = static_cast<uint8_t>(header_size >> 8);
  return table;
}

std::vector<uint8_t> without_end_byte(std::vector<uint8_t> table) {
  table.pop_back();
  return table;
}

// Each case is a whole round trip: the table is served in blocks of the given size, written as
// .dbc, then split, checksummed and decoded again by expect_dbc_of. Blocks of 1 and 7 bytes spread
// even the header over many reads. Size 0 still gives a table of 418 bytes, header and end byte.
TEST(DbcWriter, GeneratedTablesConvertBack) {
  const size_t large = slow_run() ? 300000 : 3000000;
  const struct {
    const char* name;
    std::vector<uint8_t> table;
    ImplodeOptions options;
    size_t block;
  } cases[] = {
      {"header only, 33 bytes", bare_table(33, 0, 1), {0, 0, 0}, 1},
      {"header and end byte", dbf_like_table(0, 1), {0, 0, 0}, 7},
      {"one record", dbf_like_table(600, 2), {0, 6, IMPLODE_LEVEL_BEST}, 1},
      {"header of 65535 bytes", bare_table(65535, 40, 90), {0, 0, 0}, 4096},
      {"no end byte", without_end_byte(dbf_like_table(80000, 3)), {0, 0, 0}, 16384},
      {"many windows", dbf_like_table(large, 4), {0, 0, 0}, 16384},
      {"many windows, best", dbf_like_table(large / 3, 5), {0, 6, IMPLODE_LEVEL_BEST}, 16384},
      {"coded literals, 1024-byte dictionary", dbf_like_table(200000, 6), {1, 4, 0}, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTable table;
    table.first = c.table;
    table.block = c.block;
    const WriteRun run = write_dbc(table, &c.options);
    ASSERT_EQ(run.result, DBC_WRITE_OK);
    // One restart for each of the two readings; a writer that started over once more or once less
    // would fail here.
    EXPECT_EQ(table.restarts, 2);
    // Dictionary bits 0 in the options asks for the default, which is expected to show up as 6 in
    // the stream.
    expect_dbc_of(run.file, c.table, c.options.literal_mode,
                  c.options.dictionary_bits == 0 ? 6 : c.options.dictionary_bits);
  }
}

TEST(DbcWriter, RefusesWhatHoldsNoHeaderBeforeWriting) {
  std::vector<uint8_t> size_100_in_60 = bare_table(100, 0, 1);
  size_100_in_60.resize(60);
  // Nine bytes end just before byte 9, the upper half of the header size. The table with header
  // size 32 has 33 + 2 * 10 = 53 bytes, so the declared header would fit and the size itself is
  // the reason for the refusal.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t result;
  } cases[] = {
      {"no bytes", {}, DBC_WRITE_SHORT_TABLE},
      {"9 bytes", std::vector<uint8_t>(9, 0x03), DBC_WRITE_SHORT_TABLE},
      {"header size 0", with_header_size(bare_table(33, 0, 1), 0), DBC_WRITE_BAD_HEADER_SIZE},
      {"header size 32", with_header_size(bare_table(33, 2, 10), 32), DBC_WRITE_BAD_HEADER_SIZE},
      {"header size 100 in 60 bytes", size_100_in_60, DBC_WRITE_SHORT_TABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTable table;
    table.first = c.bytes;
    // Blocks of 3 put the two bytes of the header size into different reads: byte 8 ends the third
    // and byte 9 begins the fourth.
    table.block = 3;
    const WriteRun run = write_dbc(table);
    EXPECT_EQ(run.result, c.result);
    EXPECT_TRUE(run.block_sizes.empty());
    EXPECT_EQ(table.restarts, 1);
    EXPECT_STRNE(dbc_write_message(run.result), "");
  }
}

TEST(DbcWriter, ReportsFailuresOfTheTableAndTheOutput) {
  const std::vector<uint8_t> records = dbf_like_table(300000, 7);
  const ImplodeOptions bad_options = {0, 8, 0};
  // fail_read counts from 0, so 40 is the 41st read, 40,000 bytes into the table with blocks of
  // 1000. The writes column pins down the order of work: the first reading puts out nothing, and
  // output has begun by the time the second restart fails. A refused block counts as output too.
  const struct {
    const char* name;
    int fail_restart, fail_reading, fail_read, refuse_block;
    const ImplodeOptions* options;
    int32_t result;
    bool writes;  // whether anything reaches the output
  } cases[] = {
      {"first restart", 0, -1, 0, -1, nullptr, DBC_WRITE_READ_FAILED, false},
      {"second restart", 1, -1, 0, -1, nullptr, DBC_WRITE_READ_FAILED, true},
      {"first reading, first read", -1, 0, 0, -1, nullptr, DBC_WRITE_READ_FAILED, false},
      {"first reading, later read", -1, 0, 40, -1, nullptr, DBC_WRITE_READ_FAILED, false},
      {"second reading, first read", -1, 1, 0, -1, nullptr, DBC_WRITE_READ_FAILED, true},
      {"second reading, later read", -1, 1, 40, -1, nullptr, DBC_WRITE_READ_FAILED, true},
      {"header refused", -1, -1, 0, 0, nullptr, DBC_WRITE_OUTPUT_FAILED, true},
      {"stream refused", -1, -1, 0, 3, nullptr, DBC_WRITE_OUTPUT_FAILED, true},
      {"bad options", -1, -1, 0, -1, &bad_options, DBC_WRITE_BAD_OPTIONS, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTable table;
    table.first = records;
    table.block = 1000;
    table.fail_restart = c.fail_restart;
    table.fail_reading = c.fail_reading;
    table.fail_read = c.fail_read;
    const WriteRun run = write_dbc(table, c.options, c.refuse_block);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(!run.block_sizes.empty(), c.writes);
    EXPECT_STRNE(dbc_write_message(run.result), "");
  }
  EXPECT_EQ(dbc_write(nullptr, RecordingSink::write, nullptr, nullptr), DBC_WRITE_READ_FAILED);
}

TEST(DbcWriter, NoticesATableThatChangesBetweenReadings) {
  const std::vector<uint8_t> first = dbf_like_table(100000, 8);
  std::vector<uint8_t> one_byte = first;
  one_byte[50000] ^= 1;
  std::vector<uint8_t> header_byte = first;
  // Byte 1 lies in the header, so the records are the same in both readings, and only a check that
  // covers the header can tell the two apart.
  header_byte[1] ^= 1;
  const std::vector<uint8_t> shorter(first.begin(), first.end() - 1);
  std::vector<uint8_t> longer = first;
  longer.push_back(0x1A);
  for (const auto& second : {one_byte, header_byte, shorter, longer}) {
    MemoryTable table;
    table.first = first;
    table.second = second;
    table.block = 4096;
    EXPECT_EQ(write_dbc(table).result, DBC_WRITE_TABLE_CHANGED);
  }
}

// Owns its stream and closes it on destruction, so it must not be copied, or both copies would
// close it. file is null when tmpfile fails; the constructor and destructor allow for that,
// contents does not.
struct TempFile {
  std::FILE* file;
  explicit TempFile(const std::vector<uint8_t>& bytes) : file(std::tmpfile()) {
    if (file != nullptr && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (file != nullptr) std::rewind(file);
  }
  ~TempFile() {
    if (file != nullptr) std::fclose(file);
  }
  std::vector<uint8_t> contents() const {
    // Going back to the start is also what C requires between writing to a stream and reading from
    // it. The position is left at the end.
    std::rewind(file);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
  }
};

TEST(DbcWriteFile, WritesTheTableFromItsCurrentPosition) {
  const std::vector<uint8_t> table = dbf_like_table(250000, 9);
  std::vector<uint8_t> with_prefix = {'s', 'k', 'i', 'p'};
  with_prefix.insert(with_prefix.end(), table.begin(), table.end());
  // With skip 4 the table starts behind the four prefix bytes. The second reading has to return to
  // that position and not to the start of the file, or it would see other bytes than the first.
  for (size_t skip : {size_t{0}, size_t{4}}) {
    TempFile in(skip == 0 ? table : with_prefix);
    TempFile out({});
    ASSERT_NE(in.file, nullptr);
    ASSERT_NE(out.file, nullptr);
    ASSERT_EQ(std::fseek(in.file, static_cast<long>(skip), SEEK_SET), 0);
    ASSERT_EQ(dbc_write_file(in.file, out.file, nullptr), DBC_WRITE_OK);
    expect_dbc_of(out.contents(), table);
  }
}

TEST(DbcWriteFile, ReportsStreamsItCannotUse) {
  const std::vector<uint8_t> table = dbf_like_table(50000, 10);
  {
    // A pipe cannot be read twice.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* in = fdopen(fds[0], "rb");
    TempFile out({});
    ASSERT_NE(in, nullptr);
    // Nothing is written to the pipe and its other end stays open, so a read would wait forever;
    // the call has to refuse the stream before reading from it.
    EXPECT_EQ(dbc_write_file(in, out.file, nullptr), DBC_WRITE_NOT_SEEKABLE);
    EXPECT_TRUE(out.contents().empty());
    std::fclose(in);
    close(fds[1]);
  }
  {
    // A stream open only for writing fails to read.
    TempDir dir;
    // Opened this way the file can be seeked but not read, and getting no bytes must count as a
    // read error, not as a table that is too short.
    std::FILE* in = std::fopen(dir.file("table.dbf").c_str(), "wb");
    TempFile out({});
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(dbc_write_file(in, out.file, nullptr), DBC_WRITE_READ_FAILED);
    std::fclose(in);
  }
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full != nullptr) {
    // Every write fails there, at the latest when the stream is flushed.
    TempFile in(table);
    EXPECT_EQ(dbc_write_file(in.file, full, nullptr), DBC_WRITE_OUTPUT_FAILED);
    std::fclose(full);
  }
  TempFile in(table);
  EXPECT_EQ(dbc_write_file(nullptr, in.file, nullptr), DBC_WRITE_READ_FAILED);
  EXPECT_EQ(dbc_write_file(in.file, nullptr, nullptr), DBC_WRITE_OUTPUT_FAILED);
}

TEST(DbcWriteFile, RunsInSeveralThreadsAtOnce) {
  constexpr int kThreads = 6;
  std::vector<std::vector<uint8_t>> tables;
  for (int t = 0; t < kThreads; t++) tables.push_back(dbf_like_table(150000 + 1000 * t, 20 + t));
  std::vector<std::vector<uint8_t>> files(kThreads);
  std::vector<int32_t> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value since the loop changes it; the rest is captured by reference and
    // outlives the threads, which are joined below. The vectors have their full size beforehand
    // and each thread writes only its own elements, so no lock is needed.
    threads.emplace_back([&, t] {
      TempFile in(tables[t]);
      TempFile out({});
      const ImplodeOptions options = {0, 6, t % 2};
      results[t] = dbc_write_file(in.file, out.file, &options);
      files[t] = out.contents();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; t++) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(results[t], DBC_WRITE_OK);
    expect_dbc_of(files[t], tables[t]);
  }
}

}  // namespace
}  // namespace quarnelo_test
