// Whole records out of blocks cut anywhere, and the record limit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dbf_builder.h"
#include "dbf_samples.h"
#include "read/record_assembler.h"
#include "table_harness.h"

namespace quarnelo {
namespace {

using quarnelo_test::ChunkSource;
using quarnelo_test::CollectingRecords;
using quarnelo_test::DbfBuilder;

// Each record holds its own number as text, and every fifth one, starting with record 0, is marked
// deleted.
DbfBuilder numbered(uint32_t records, uint32_t width) {
  DbfBuilder b;
  b.field("N", 'C', width);
  for (uint32_t r = 0; r < records; r++) b.record({std::to_string(r)}, r % 5 == 0);
  return b;
}

// Records of text that barely repeats, so that the stream is about as long
// as the table.
DbfBuilder varied(uint32_t records, uint32_t width) {
  // A fixed start gives the same table on each run, and the unsigned product may wrap without
  // harm. The character comes from the upper bits, as the low bits of such a generator repeat
  // quickly. The remainder 0 to 89 gives '!' to 'z', so no space is made.
  DbfBuilder b;
  b.field("T", 'C', width);
  uint32_t x = 7;
  for (uint32_t r = 0; r < records; r++) {
    std::string text;
    for (uint32_t i = 0; i < width; i++) {
      x = x * 1103515245u + 12345u;
      text.push_back(static_cast<char>('!' + (x >> 16) % 90));
    }
    b.record({text});
  }
  return b;
}

// The header is read back from the builder's own bytes, so the assembler gets the offsets and
// lengths a real stream would give it. EXPECT is used because ASSERT cannot return from a function
// that has a result.
DbfHeader header_of(const DbfBuilder& b) {
  DbfHeader h;
  const std::vector<uint8_t> raw = b.header();
  EXPECT_EQ(parse_dbf_header(raw.data(), raw.size(), &h), HeaderProblem::none);
  return h;
}

TEST(RecordAssembler, PutsTogetherRecordsCutAnywhere) {
  // Records of 7 bytes, then the end byte and bytes that are no records.
  const DbfBuilder b = numbered(6, 6);
  std::vector<uint8_t> body = quarnelo_test::tail(b.build(), b.header_size());
  const std::vector<uint8_t> records(body.begin(), body.begin() + 6 * 7);
  body.insert(body.end(), 20, '#');
  const DbfHeader h = header_of(b);
  // The body has 42 bytes of records, the end byte and 20 more, 63 in all. Block sizes from 1 to
  // 63 thus cover cuts at each place in a record, blocks that match the 7 bytes, and the whole
  // body in one call.
  for (size_t block = 1; block <= body.size(); block++) {
    CollectingRecords sink;
    RecordAssembler assembler(&sink);
    // The header must come before any body, as it gives the record length and count.
    ASSERT_TRUE(assembler.header(h, nullptr, 0));
    for (size_t at = 0; at < body.size(); at += block) {
      // The assembler must also accept the bytes after the last record and go on returning true,
      // since false would stop the stream.
      ASSERT_TRUE(assembler.body(body.data() + at, std::min(block, body.size() - at)));
    }
    EXPECT_EQ(sink.bytes, records) << "blocks of " << block;
    EXPECT_TRUE(sink.contiguous()) << block;
    EXPECT_EQ(assembler.records_delivered(), 6u);
    EXPECT_FALSE(assembler.reached_limit());
  }
}

TEST(RecordAssembler, HandsOnWholeRecordsWhereTheyLie) {
  const DbfBuilder b = numbered(100, 9);
  const std::vector<uint8_t> body = quarnelo_test::tail(b.build(), b.header_size());
  CollectingRecords sink;
  RecordAssembler assembler(&sink);
  ASSERT_TRUE(assembler.header(header_of(b), nullptr, 0));
  // 35 bytes: three whole records, then a straddler, and so on.
  for (size_t at = 0; at < body.size(); at += 35) {
    ASSERT_TRUE(assembler.body(body.data() + at, std::min<size_t>(35, body.size() - at)));
  }
  ASSERT_GE(sink.counts.size(), 2u);
  // Records are 10 bytes: the flag and 9 of text. The first 35 bytes give 3 records and leave 5
  // bytes, which the next block completes to one record, handed on alone before the whole ones
  // that follow.
  EXPECT_EQ(sink.counts[0], 3u);
  EXPECT_EQ(sink.counts[1], 1u) << "the record across the cut";
  EXPECT_EQ(sink.delivered(), 100u);
}

TEST(RecordAssembler, DropsARecordCutShortByTheEndOfTheTable) {
  DbfBuilder b = numbered(4, 6);
  // The header promises five records while four are built, so the three bytes added below count as
  // the start of the fifth and not as data after the table.
  b.declared_records(5).end_byte(false);
  std::vector<uint8_t> table = b.build();
  table.insert(table.end(), {' ', '4', '4'});  // part of a fifth record
  ChunkSource source(table);
  CollectingRecords sink;
  RecordAssembler assembler(&sink);
  TableOptions options;
  options.format = TableFormat::dbf;
  EXPECT_EQ(stream_table(&source, options, &assembler).status, TableStatus::incomplete);
  EXPECT_EQ(assembler.records_delivered(), 4u);
  EXPECT_EQ(sink.delivered(), 4u);
}

TEST(RecordAssembler, KeepsDeletedRecordsLikeAnyOther) {
  const DbfBuilder b = numbered(3, 2);
  const std::vector<uint8_t> body = quarnelo_test::tail(b.build(), b.header_size());
  CollectingRecords sink;
  RecordAssembler assembler(&sink);
  ASSERT_TRUE(assembler.header(header_of(b), nullptr, 0));
  ASSERT_TRUE(assembler.body(body.data(), body.size()));
  // Three records of 3 bytes, without the end byte. Flags lie at 0, 3 and 6: record 0 is deleted
  // and keeps its '*', record 1 has a space.
  ASSERT_EQ(sink.bytes.size(), 9u);
  EXPECT_EQ(sink.bytes[0], '*');
  EXPECT_EQ(sink.bytes[3], ' ');
}

struct LimitCase {
  uint64_t max_records;
  uint64_t delivered;
  bool reached;
  TableStatus status;
};

// GoogleTest finds this by the type's namespace, so it must stay beside LimitCase. It names the
// case in a failure message.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << "max_records " << c.max_records; }

class RecordLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RecordLimit, StopsTheStreamOnceTheLimitIsDelivered) {
  const LimitCase& c = GetParam();
  // 4000 records of 301 bytes, more than 4 blocks of the stream.
  const DbfBuilder b = varied(4000, 300);
  const std::vector<uint8_t> dbc = quarnelo_test::make_dbc(b.build(), 0, 6);
  ChunkSource source(dbc, 1000);
  CollectingRecords sink;
  RecordAssembler assembler(&sink, c.max_records);
  const TableOutcome out = stream_table(&source, TableOptions(), &assembler);
  EXPECT_EQ(out.status, c.status);
  EXPECT_EQ(assembler.records_delivered(), c.delivered);
  EXPECT_EQ(sink.delivered(), c.delivered);
  EXPECT_EQ(assembler.reached_limit(), c.reached);
  EXPECT_TRUE(sink.contiguous());
  // For a limit of 871 the records take 871 * 301 = 262171 bytes; the header and two blocks of
  // slack are added to that. A run that goes to the end has no such bound.
  if (c.reached) {
    // Decoding stopped within a block or so of the last record wanted.
    EXPECT_LT(out.table_size, b.header_size() + (c.delivered * 301) + 2 * TABLE_BLOCK_SIZE);
    EXPECT_LT(source.bytes_served(), dbc.size());
  }
}

// The limit counts as reached only if it kept records back: 3000 of 4000 stops the stream, but
// exactly 4000 reads to the end with status ok. The largest limit must act as none, so a product
// that wraps around would show here.
INSTANTIATE_TEST_SUITE_P(
    Limits, RecordLimit,
    ::testing::Values(LimitCase{0, 0, true, TableStatus::stopped},
                      LimitCase{1, 1, true, TableStatus::stopped},
                      LimitCase{871, 871, true, TableStatus::stopped},
                      LimitCase{3000, 3000, true, TableStatus::stopped},
                      LimitCase{4000, 4000, false, TableStatus::ok},
                      LimitCase{4001, 4000, false, TableStatus::ok},
                      LimitCase{UINT64_MAX, 4000, false, TableStatus::ok}));

TEST(RecordAssembler, StopsWhenTheRecordSinkSaysSo) {
  const DbfBuilder b = numbered(30000, 20);
  const std::vector<uint8_t> dbc = quarnelo_test::make_dbc(b.build(), 1, 6);
  ChunkSource source(dbc);
  CollectingRecords sink;
  // Calls count from 0, so the second one is refused. It is still recorded, which makes two
  // counts.
  sink.refuse_call = 1;
  RecordAssembler assembler(&sink);
  EXPECT_EQ(stream_table(&source, TableOptions(), &assembler).status, TableStatus::stopped);
  EXPECT_EQ(sink.counts.size(), 2u);
  // A refusal and a limit both end as stopped; reached_limit() is what tells them apart.
  EXPECT_FALSE(assembler.reached_limit());
}

TEST(RecordAssembler, ReadsATableWithoutRecordsToItsEnd) {
  DbfBuilder b = numbered(0, 5);
  ChunkSource source(quarnelo_test::make_dbc(b.build(), 0, 6));
  CollectingRecords sink;
  // A limit of 0 holds nothing back from a table of 0 records, so the stream must run on to the
  // end, where the CRC can be checked.
  RecordAssembler assembler(&sink, 0);
  const TableOutcome out = stream_table(&source, TableOptions(), &assembler);
  EXPECT_EQ(out.status, TableStatus::ok);
  EXPECT_TRUE(out.crc_checked);
  EXPECT_FALSE(assembler.reached_limit());
  EXPECT_TRUE(sink.counts.empty());
}

}  // namespace
}  // namespace quarnelo
