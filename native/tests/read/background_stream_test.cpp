// stream_table_in_background: the same calls and outcome as stream_table,
// made on the calling thread, and stopping or throwing there stops the
// decoding thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "dbf_builder.h"
#include "dbf_samples.h"
#include "read/background_stream.h"
#include "read/table_stream.h"
#include "table_harness.h"
#include "test_random.h"

namespace quarnelo {
namespace {

using quarnelo_test::ChunkSource;
using quarnelo_test::CollectingSink;
using quarnelo_test::DbfBuilder;
using quarnelo_test::make_dbc;
using quarnelo_test::varied_table;

// With crc_here, the CRC-32 is taken on the calling thread: the outcome is
// the same all the same.
TEST(BackgroundStream, MakesTheCallsAndGivesTheOutcomeOfTheStreamItself) {
  const std::vector<uint8_t> dbf = varied_table(30000, 777).build();  // several blocks
  const std::vector<uint8_t> dbc = make_dbc(dbf, 0, 6);
  std::vector<uint8_t> damaged = dbc;
  damaged[dbc.size() / 2] ^= 0x55;
  std::vector<uint8_t> wrong_crc = dbc;
  wrong_crc[dbf[8] + 256 * dbf[9]] ^= 1;
  std::vector<uint8_t> no_crc = dbc;
  std::fill_n(no_crc.begin() + dbf[8] + 256 * dbf[9], 4, 0);
  std::vector<uint8_t> long_table = dbf;
  long_table.back() = ' ';  // a record too many once the end byte is gone
  long_table.insert(long_table.end(), dbf.begin() + dbf[8] + 256 * dbf[9], dbf.end());
  const std::vector<uint8_t> too_long = make_dbc(long_table, 0, 6);
  const std::vector<uint8_t> cut(dbc.begin(), dbc.begin() + static_cast<long>(dbc.size() / 3));
  const std::vector<uint8_t>* files[] = {&dbc, &dbf, &damaged, &wrong_crc, &no_crc, &too_long, &cut};
  for (const bool crc_here : {false, true}) {
    for (size_t i = 0; i < std::size(files); i++) {
      SCOPED_TRACE(testing::Message() << "crc_here " << crc_here << ", file " << i);
      CollectingSink direct;
      CollectingSink relayed;
      ChunkSource first(*files[i], 5000);
      ChunkSource second(*files[i], 5000);
      const TableOutcome expected = stream_table(&first, TableOptions(), &direct);
      const TableOutcome got =
          stream_table_in_background(&second, TableOptions(), &relayed, crc_here);
      EXPECT_EQ(got.status, expected.status) << describe(expected.status);
      EXPECT_EQ(got.table_size, expected.table_size);
      EXPECT_EQ(got.input_used, expected.input_used);
      EXPECT_EQ(got.crc_checked, expected.crc_checked);
      if (expected.crc_checked) {
        EXPECT_EQ(got.computed_crc, expected.computed_crc);
      }
      EXPECT_EQ(relayed.raw_header, direct.raw_header);
      EXPECT_EQ(relayed.body_bytes, direct.body_bytes);
      EXPECT_EQ(relayed.block_sizes, direct.block_sizes);
      EXPECT_EQ(relayed.progress_seen, direct.progress_seen);
      if (files[i] == &too_long) {
        EXPECT_EQ(got.status, TableStatus::too_long);
      } else if (files[i] == &wrong_crc) {
        EXPECT_EQ(got.status, TableStatus::checksum_mismatch);
      } else if (files[i] == &no_crc || files[i] == &dbf) {
        EXPECT_FALSE(got.crc_checked);
      } else if (files[i] == &dbc) {
        EXPECT_TRUE(got.crc_checked);
      }
    }
  }
}

TEST(BackgroundStream, StopsWhenTheSinkSaysSoAndMakesNoCallAfter) {
  const std::vector<uint8_t> dbc = make_dbc(varied_table(60000, 777).build(), 0, 6);
  for (const int refuse : {0, 2}) {
    CollectingSink sink;
    sink.refuse_body = refuse;
    ChunkSource source(dbc);
    const TableOutcome out = stream_table_in_background(&source, TableOptions(), &sink);
    EXPECT_EQ(out.status, TableStatus::stopped);
    EXPECT_EQ(sink.block_sizes.size(), static_cast<size_t>(refuse + 1));
  }
  CollectingSink sink;
  sink.refuse_header = true;
  ChunkSource source(dbc);
  EXPECT_EQ(stream_table_in_background(&source, TableOptions(), &sink).status,
            TableStatus::stopped);
  EXPECT_TRUE(sink.block_sizes.empty());
}

TEST(BackgroundStream, PassesOnWhatTheSinkThrowsOnceTheDecoderHasStopped) {
  const std::vector<uint8_t> dbc = make_dbc(varied_table(60000, 777).build(), 1, 5);
  for (const int block : {0, 3}) {
    CollectingSink sink;
    sink.throw_body = block;
    ChunkSource source(dbc);
    EXPECT_THROW(stream_table_in_background(&source, TableOptions(), &sink),
                 quarnelo_test::SinkStop);
    EXPECT_LT(source.bytes_served(), dbc.size());
  }
}

// An interrupt at a random point (a refused progress call or block, or a
// throw, as R's interrupt throws), on sources cut into blocks of random
// sizes: the stream stops there, with no call after the stop, and the decoding
// thread is gone when the call returns (under ThreadSanitizer, without a race).
TEST(BackgroundStream, StopsAtAnyPointWithNoCallAfter) {
  const std::vector<uint8_t> dbf = varied_table(20000, 31).build();
  const std::vector<uint8_t> dbc = make_dbc(dbf, 0, 6);
  CollectingSink whole;
  ChunkSource all(dbc);
  ASSERT_EQ(stream_table(&all, TableOptions(), &whole).status, TableStatus::ok);
  const int blocks = static_cast<int>(whole.block_sizes.size());
  const int reports = static_cast<int>(whole.progress_seen.size());
  ASSERT_GT(blocks, 2);
  ASSERT_GT(reports, 0);
  quarnelo_test::Random random(2024);
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    CollectingSink sink;
    const uint32_t how = random.below(3);
    const int at = static_cast<int>(random.below(how == 1 ? reports : blocks));
    if (how == 0) sink.refuse_body = at;
    if (how == 1) sink.refuse_progress = at;
    if (how == 2) sink.throw_body = at;
    ChunkSource source(dbc, 1 + random.below(70000));
    const bool crc_here = random.below(2) == 1;
    if (how == 2) {
      EXPECT_THROW(stream_table_in_background(&source, TableOptions(), &sink, crc_here),
                   quarnelo_test::SinkStop);
    } else {
      EXPECT_EQ(stream_table_in_background(&source, TableOptions(), &sink, crc_here).status,
                TableStatus::stopped);
    }
    if (how == 1) {
      EXPECT_EQ(sink.progress_seen.size(), static_cast<size_t>(at + 1));
    } else {
      EXPECT_EQ(sink.block_sizes.size(), static_cast<size_t>(how == 0 ? at + 1 : at));
    }
    // What the sink was given is the start of the table.
    ASSERT_LE(sink.body_bytes.size(), whole.body_bytes.size());
    EXPECT_TRUE(std::equal(sink.body_bytes.begin(), sink.body_bytes.end(),
                           whole.body_bytes.begin()));
  }
}

}  // namespace
}  // namespace quarnelo
