// stream_table on .dbc and plain tables: the bytes it hands on, and each
// status it ends with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dbf_builder.h"
#include "dbf_samples.h"
#include "decompress/blast.h"
#include "implode_encoder.h"
#include "read/table_stream.h"
#include "read/text_mode.h"
#include "table_harness.h"

namespace quarnelo {
namespace {

using quarnelo_test::ChunkSource;
using quarnelo_test::CollectingSink;
using quarnelo_test::DbfBuilder;
using quarnelo_test::make_dbc;
using quarnelo_test::tail;
using quarnelo_test::varied_table;

// Builds tables in memory, wraps them as .dbc or leaves them plain, sends them through
// stream_table and compares the outcome and what the sink kept with the bytes they started from. A
// .dbc is the table's header left uncompressed, four bytes of stored CRC and then the compressed
// body, so many offsets below are the header size plus a few bytes. Each run gets a fresh source,
// but the sink belongs to the caller and keeps adding up if it is used twice. Tests whose source
// fails, hides its size or sits behind an undo call stream_table directly.
TableOutcome run(const std::vector<uint8_t>& file, CollectingSink* sink,
                 TableOptions options = TableOptions(), size_t block = SIZE_MAX) {
  ChunkSource source(file, block);
  return stream_table(&source, options, sink);
}

// One way to compress the table and to serve it. SIZE_MAX as the block leaves reads uncapped,
// while 7 or 1 makes the header, the CRC and the stream arrive in pieces that end at odd places.
struct RoundTrip {
  int literal_mode;
  int dictionary_bits;
  size_t block;  // bytes a source read gives at most
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTrip. Without it a failing case would be shown as raw bytes.
void PrintTo(const RoundTrip& p, std::ostream* os) {
  *os << "literal mode " << p.literal_mode << ", dictionary bits " << p.dictionary_bits
      << ", source blocks " << p.block;
}

class TableStreamRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The CRC covers the whole table, header included, though the header is not compressed. The test
// therefore compares the header, the body and the CRC separately, each against the table that was
// built.
TEST_P(TableStreamRoundTrip, HandsOnTheTableAndChecksItsCrc) {
  const RoundTrip& p = GetParam();
  const std::vector<uint8_t> dbf = varied_table(9000).build();  // > 256 KiB
  const std::vector<uint8_t> dbc = make_dbc(dbf, p.literal_mode, p.dictionary_bits);
  CollectingSink sink;
  // ChunkSource gives at most p.block bytes a read even when asked for more, so a reader that took
  // a short read for the end of the input would fail here.
  const TableOutcome out = run(dbc, &sink, TableOptions(), p.block);
  // A fatal check, since the comparisons below mean little for a stream that did not end well.
  ASSERT_EQ(out.status, TableStatus::ok) << describe(out.status);
  EXPECT_EQ(out.format, TableFormat::dbc);
  EXPECT_EQ(out.decoder_result, BLAST_OK);
  EXPECT_EQ(out.header.records, 9000u);
  const uint32_t header_size = out.header.header_size;
  // The sink gets the header's bytes as they stood in the file, not a copy rebuilt from the parsed
  // fields.
  EXPECT_EQ(sink.raw_header, std::vector<uint8_t>(dbf.begin(), dbf.begin() + header_size));
  EXPECT_EQ(sink.body_bytes, tail(dbf, header_size));
  EXPECT_EQ(out.table_size, dbf.size());
  EXPECT_EQ(out.input_used, dbc.size());
  EXPECT_TRUE(out.crc_checked);
  EXPECT_EQ(out.stored_crc, quarnelo_test::crc32_of(dbf.data(), dbf.size()));
  EXPECT_EQ(out.computed_crc, out.stored_crc);
  // Whole blocks but the last, whatever the source gives at a time.
  ASSERT_GE(sink.block_sizes.size(), 2u);
  // The last block may be short and is left out. Writing i + 1 on the left also avoids the wrap
  // that size() - 1 would give for an empty list, and the check for two blocks makes sure that at
  // least one is compared.
  for (size_t i = 0; i + 1 < sink.block_sizes.size(); i++) {
    EXPECT_EQ(sink.block_sizes[i], TABLE_BLOCK_SIZE) << i;
  }
}

// Both literal modes and the dictionary sizes of 4, 5 and 6 bits occur, some with uncapped reads
// and some with small ones.
INSTANTIATE_TEST_SUITE_P(Streams, TableStreamRoundTrip,
                         ::testing::Values(RoundTrip{0, 6, SIZE_MAX}, RoundTrip{1, 4, SIZE_MAX},
                                           RoundTrip{0, 5, 4096}, RoundTrip{1, 6, 7},
                                           RoundTrip{0, 4, 1}));

// The end byte is optional: without it the table is one byte shorter, still ends as ok, and
// table_size follows the bytes that were there.
TEST(TableStream, ReadsAPlainTableWithOrWithoutItsEndByte) {
  for (bool end_byte : {true, false}) {
    DbfBuilder b = varied_table(20);
    b.end_byte(end_byte);
    const std::vector<uint8_t> dbf = b.build();
    // Naming the format and detecting it must give the same result. Detection can work here
    // because ChunkSource reports its size.
    for (TableFormat format : {TableFormat::detect, TableFormat::dbf}) {
      CollectingSink sink;
      TableOptions options;
      options.format = format;
      // Reads of 5 bytes split the header and the records, yet the body must reach the sink as a
      // single block.
      const TableOutcome out = run(dbf, &sink, options, 5);
      ASSERT_EQ(out.status, TableStatus::ok) << end_byte;
      EXPECT_EQ(out.format, TableFormat::dbf);
      EXPECT_EQ(sink.body_bytes, tail(dbf, b.header_size()));
      EXPECT_EQ(out.table_size, dbf.size());
      EXPECT_EQ(out.input_used, dbf.size());
      EXPECT_FALSE(out.crc_checked);
      EXPECT_EQ(sink.block_sizes.size(), 1u) << "small reads are gathered into one block";
    }
  }
}

// Detection needs the size of the source. When the source answers UNKNOWN_SIZE the input is taken
// as .dbc, so the records of this plain table are read as a CRC and a compressed stream and cannot
// decode. Which error comes out depends on those bytes, so the test asks only that it is not ok.
TEST(TableStream, TakesASourceOfUnknownSizeAsDbc) {
  const std::vector<uint8_t> dbf = varied_table(20).build();
  ChunkSource plain(dbf);
  plain.hide_size();
  CollectingSink sink;
  const TableOutcome out = stream_table(&plain, TableOptions(), &sink);
  EXPECT_EQ(out.format, TableFormat::dbc);
  EXPECT_NE(out.status, TableStatus::ok);
}

TEST(TableStream, ReportsACutStreamAsTruncatedAfterHandingOnWhatItDecoded) {
  const std::vector<uint8_t> dbf = varied_table(3000).build();
  const std::vector<uint8_t> dbc = make_dbc(dbf, 0, 6);
  // The header's size depends on the fields and not on the records, so a table without records is
  // enough to learn it.
  const uint32_t header_size = DbfBuilder(varied_table(0)).header_size();
  // The cuts fall before the CRC, inside it after 3 of its 4 bytes, right after it with no stream
  // at all, after one byte of the stream, halfway, and one byte before the end. All of them must
  // end as truncated, with the decoder reporting that its input ended.
  for (size_t keep : {size_t{header_size}, size_t{header_size} + 3, size_t{header_size} + 4,
                      size_t{header_size} + 5, dbc.size() / 2, dbc.size() - 1}) {
    CollectingSink sink;
    const std::vector<uint8_t> cut(dbc.begin(), dbc.begin() + static_cast<std::ptrdiff_t>(keep));
    const TableOutcome out = run(cut, &sink);
    EXPECT_EQ(out.status, TableStatus::truncated) << keep;
    EXPECT_EQ(out.decoder_result, BLAST_INPUT_ENDED) << keep;
    EXPECT_EQ(out.input_used, keep);
    // The header counts towards table_size although it did not come from the decoder.
    EXPECT_EQ(out.table_size, header_size + sink.body_bytes.size());
    EXPECT_LE(sink.body_bytes.size(), dbf.size() - header_size);
    // What was handed on before the cut must be a true beginning of the table's body, not merely
    // of a plausible length.
    EXPECT_TRUE(std::equal(sink.body_bytes.begin(), sink.body_bytes.end(),
                           dbf.begin() + header_size))
        << keep;
    // The earliest cuts leave nothing to decode, so output is demanded only where half of the file
    // is there.
    if (keep == dbc.size() / 2) {
      EXPECT_GT(sink.body_bytes.size(), 0u);
    }
  }
}

TEST(TableStream, ReportsBadStreamDataAsDamaged) {
  const DbfBuilder b = varied_table(50);
  const std::vector<uint8_t> dbf = b.build();
  // The stream starts after the four CRC bytes. Its first byte is the literal mode and its second
  // the dictionary size, which are the two bytes spoiled below.
  const size_t stream_at = b.header_size() + 4;
  const std::vector<uint8_t> dbc = make_dbc(dbf, 0, 6);
  // A match that reaches back before the first byte, after two literals.
  quarnelo_test::ImplodeWriter far(0, 4);
  far.literal(' ');
  far.literal('1');
  // Only two bytes have been decoded at this point, and the header is not part of the decoder's
  // history, so the match has nothing to copy from.
  far.match(3, 10);
  far.end();
  // Keeps the sound header and the stored CRC and replaces the stream alone, so that the failure
  // can come only from the decoder.
  std::vector<uint8_t> bad_distance(dbc.begin(), dbc.begin() + static_cast<std::ptrdiff_t>(stream_at));
  const std::vector<uint8_t> far_stream = far.bytes();
  bad_distance.insert(bad_distance.end(), far_stream.begin(), far_stream.end());

  std::vector<uint8_t> bad_mode = dbc;
  // The decoder takes 0 and 1 as literal modes, so 2 is the first value past them; in the same way
  // 7 is one past the largest dictionary size.
  bad_mode[stream_at] = 2;
  std::vector<uint8_t> bad_dictionary = dbc;
  bad_dictionary[stream_at + 1] = 7;
  const struct {
    const char* what;
    const std::vector<uint8_t>& file;
    int32_t result;
    size_t body;
  } cases[] = {{"literal mode", bad_mode, BLAST_BAD_LITERAL_MODE, 0},
               {"dictionary", bad_dictionary, BLAST_BAD_DICTIONARY, 0},
               {"distance", bad_distance, BLAST_BAD_DISTANCE, 2}};
  // The header goes out before the stream is decoded, so each case has one header call. The two
  // bad parameters stop decoding before any output, while the bad match comes after two literals,
  // and those 2 bytes are still handed on.
  for (const auto& c : cases) {
    CollectingSink sink;
    const TableOutcome out = run(c.file, &sink);
    EXPECT_EQ(out.status, TableStatus::damaged) << c.what;
    EXPECT_EQ(out.decoder_result, c.result) << c.what;
    EXPECT_EQ(sink.body_bytes.size(), c.body) << c.what;
    EXPECT_EQ(sink.header_calls, 1) << c.what;
  }
}

// The limit comes from the header and not from the input, so a short declaration bounds the output
// of a long stream. Both formats must stop at the same place, with table_size exactly at the
// limit.
TEST(TableStream, StopsATableThatDecodesPastItsSizeLimit) {
  // The header declares 10 records; the stream holds 3000.
  DbfBuilder b = varied_table(3000);
  // Changes the count in the header while the 3000 records stay in the table.
  b.declared_records(10);
  const std::vector<uint8_t> dbf = b.build();
  for (TableFormat format : {TableFormat::dbc, TableFormat::dbf}) {
    const std::vector<uint8_t> file = format == TableFormat::dbc ? make_dbc(dbf, 1, 5) : dbf;
    CollectingSink sink;
    TableOptions options;
    options.format = format;
    const TableOutcome out = run(file, &sink, options);
    EXPECT_EQ(out.status, TableStatus::too_long);
    EXPECT_EQ(out.table_size, out.header.size_limit());
    // Everything up to the limit was handed on.
    EXPECT_EQ(sink.body_bytes, std::vector<uint8_t>(dbf.begin() + b.header_size(),
                                                     dbf.begin() + static_cast<std::ptrdiff_t>(
                                                                       out.header.size_limit())));
  }
}

// Pins the limit from both sides: ten records, the end byte and TABLE_SIZE_MARGIN more bytes pass,
// and one byte beyond that is too long. The sink is used for both runs, which does no harm because
// only the status is compared.
TEST(TableStream, AcceptsTheEndByteAndTheMarginPastTheRecords) {
  DbfBuilder b = varied_table(10);
  std::vector<uint8_t> dbf = b.build();  // ends with 0x1A
  dbf.insert(dbf.end(), TABLE_SIZE_MARGIN, 'x');
  CollectingSink sink;
  EXPECT_EQ(run(make_dbc(dbf, 0, 4), &sink).status, TableStatus::ok);
  dbf.push_back('x');
  EXPECT_EQ(run(make_dbc(dbf, 0, 4), &sink).status, TableStatus::too_long);
}

// The CRC made by make_dbc is that of the short table, so it matches in the first case, and the
// table must still be reported as incomplete. A matching CRC does not make up for 30 records where
// 31 are declared, and neither does the lack of a comparison.
TEST(TableStream, ReportsATableShorterThanDeclaredAsIncomplete) {
  DbfBuilder b = varied_table(30);
  b.declared_records(31);
  const std::vector<uint8_t> dbf = b.build();  // 30 records and the end byte
  std::vector<uint8_t> no_crc = make_dbc(dbf, 0, 6);
  // Four zero bytes in place of the CRC mean that none was stored.
  std::memset(no_crc.data() + b.header_size(), 0, 4);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    TableFormat format;
    bool verify;
  } cases[] = {{"dbc, CRC checked", make_dbc(dbf, 0, 6), TableFormat::dbc, true},
               {"dbc, no verification", make_dbc(dbf, 0, 6), TableFormat::dbc, false},
               {"dbc, stored CRC 0", no_crc, TableFormat::dbc, true},
               {"plain table", dbf, TableFormat::dbf, true}};
  for (const auto& c : cases) {
    CollectingSink sink;
    TableOptions options;
    options.format = c.format;
    options.verify = c.verify;
    const TableOutcome out = run(c.file, &sink, options);
    EXPECT_EQ(out.status, TableStatus::incomplete) << c.what;
    EXPECT_EQ(out.table_size, dbf.size()) << c.what;
    EXPECT_LT(out.table_size, out.header.declared_size()) << c.what;
  }
}

// A CRC is compared when verify is set and the stored value is not 0; otherwise crc_checked stays
// false and the table ends as ok. The outcome of the comparison is known only at the end, so the
// body has been handed on by then and must be whole in all four cases.
TEST(TableStream, ComparesTheStoredCrcOnlyWhenThereIsOneAndVerifying) {
  const DbfBuilder b = varied_table(40);
  const std::vector<uint8_t> dbf = b.build();
  const uint32_t crc = quarnelo_test::crc32_of(dbf.data(), dbf.size());
  std::vector<uint8_t> wrong = make_dbc(dbf, 1, 6);
  // Flips one bit of the stored CRC and leaves the table itself sound.
  wrong[b.header_size()] ^= 0x01;
  std::vector<uint8_t> zero = make_dbc(dbf, 1, 6);
  std::memset(zero.data() + b.header_size(), 0, 4);
  std::vector<uint8_t> damaged_header = make_dbc(dbf, 1, 6);
  damaged_header[3] ^= 0x40;  // the update day: part of the CRC, not of the layout
  const struct {
    const char* what;
    const std::vector<uint8_t>& file;
    bool verify;
    TableStatus status;
    bool checked;
  } cases[] = {{"wrong CRC", wrong, true, TableStatus::checksum_mismatch, true},
               {"wrong CRC, not verified", wrong, false, TableStatus::ok, false},
               {"no CRC", zero, true, TableStatus::ok, false},
               {"header changed", damaged_header, true, TableStatus::checksum_mismatch, true}};
  for (const auto& c : cases) {
    CollectingSink sink;
    TableOptions options;
    options.verify = c.verify;
    const TableOutcome out = run(c.file, &sink, options);
    EXPECT_EQ(out.status, c.status) << c.what;
    EXPECT_EQ(out.crc_checked, c.checked) << c.what;
    // Only in this case is the computed CRC that of the sound table. With the changed header it
    // covers the altered byte and differs from crc. Comparing addresses works because the cases
    // hold references to the vectors.
    if (c.checked && &c.file == &wrong) {
      EXPECT_EQ(out.computed_crc, crc) << c.what;
    }
    EXPECT_EQ(sink.body_bytes, tail(dbf, b.header_size())) << c.what;
  }
}

// The table is large enough to have a second block and a progress call well before its end, so a
// stop leaves input unread in each case. Stopping is the sink's own choice and has its own status,
// apart from the errors.
TEST(TableStream, StopsAtOnceWhenTheSinkSaysSo) {
  const std::vector<uint8_t> dbf = varied_table(20000).build();  // about 800 KB
  const std::vector<uint8_t> dbc = make_dbc(dbf, 0, 6);
  const struct {
    const char* what;
    bool refuse_header;
    int refuse_body;
    int refuse_progress;
    // Counts the refused block too, since the sink records a block before it answers: refusing
    // index 1 leaves 2 blocks.
    size_t blocks;
  } cases[] = {{"header", true, -1, -1, 0},
               {"first block", false, 0, -1, 1},
               {"second block", false, 1, -1, 2},
               {"first progress", false, -1, 0, 0}};
  for (const auto& c : cases) {
    for (const std::vector<uint8_t>* file : {&dbc, &dbf}) {
      CollectingSink sink;
      sink.refuse_header = c.refuse_header;
      sink.refuse_body = c.refuse_body;
      sink.refuse_progress = c.refuse_progress;
      const TableOutcome out = run(*file, &sink);
      EXPECT_EQ(out.status, TableStatus::stopped) << c.what;
      EXPECT_EQ(sink.header_calls, 1) << c.what;
      // How many blocks come before the first progress call is not fixed here, so in that case the
      // test counts progress calls instead: one, and none after the refusal.
      if (c.refuse_progress < 0) {
        EXPECT_EQ(sink.block_sizes.size(), c.blocks) << c.what;
      } else {
        EXPECT_EQ(sink.progress_seen.size(), 1u) << c.what;
      }
      EXPECT_LT(out.input_used, file->size()) << c.what;
    }
  }
}

// Progress is told in bytes of input, compressed ones for a .dbc. Calls may drift from exact
// steps, as reads do not end on them, so the test allows a distance of half a step and asks that
// the last call lies less than two steps before the end.
TEST(TableStream, TellsProgressAboutEveryStepOfInput) {
  const std::vector<uint8_t> dbf = varied_table(30000).build();
  for (const std::vector<uint8_t>& file : {make_dbc(dbf, 1, 6), dbf}) {
    CollectingSink sink;
    ASSERT_EQ(run(file, &sink).status, TableStatus::ok);
    // Without a single call the loop below would pass without having checked anything.
    ASSERT_FALSE(sink.progress_seen.empty());
    uint64_t last = 0;
    for (uint64_t used : sink.progress_seen) {
      EXPECT_GE(used, last + PROGRESS_STEP / 2);
      EXPECT_LE(used, file.size());
      last = used;
    }
    EXPECT_GT(last + 2 * PROGRESS_STEP, file.size());
  }
}

// An exception from the sink has to travel out of stream_table unchanged and not turn into a
// status. Block 0 throws at the first output and block 1 after one block was accepted; 9000
// records are enough for two blocks.
TEST(TableStream, PassesOnWhatTheSinkThrows) {
  const std::vector<uint8_t> dbf = varied_table(9000).build();
  for (int block : {0, 1}) {
    for (const std::vector<uint8_t>& file : {make_dbc(dbf, 0, 5), dbf}) {
      CollectingSink sink;
      sink.throw_body = block;
      EXPECT_THROW(run(file, &sink), quarnelo_test::SinkStop);
    }
  }
}

// ChunkSource reports a failure as a read of 0 bytes with error() set, which differs from the end
// of the input only by that error. With fail_after at 20, the first read gives at most 20 bytes
// and a later one fails; the status must be read_failed and not a header that is too short.
TEST(TableStream, ReportsAFailedReadWithItsError) {
  const DbfBuilder b = varied_table(3000);
  const std::vector<uint8_t> dbf = b.build();
  const std::vector<uint8_t> dbc = make_dbc(dbf, 0, 6);
  const size_t header_size = b.header_size();
  // The failures fall on the first read, inside the header's fixed part, just behind the header,
  // where a .dbc has its CRC, a little into the body, and far into the data.
  for (size_t fail_after : {size_t{0}, size_t{20}, header_size + 2, header_size + 100,
                            dbc.size() / 2}) {
    for (const std::vector<uint8_t>* file : {&dbc, &dbf}) {
      ChunkSource source(*file, 1000);
      source.fail_after(fail_after, EIO);
      CollectingSink sink;
      TableOptions options;
      // Names the format so that the outcome does not hang on detection.
      options.format = file == &dbc ? TableFormat::dbc : TableFormat::dbf;
      const TableOutcome out = stream_table(&source, options, &sink);
      EXPECT_EQ(out.status, TableStatus::read_failed) << fail_after;
      EXPECT_EQ(out.system_error, EIO) << fail_after;
      // Bytes that arrived before the failure count as used, and the failed read adds none.
      EXPECT_EQ(out.input_used, fail_after) << fail_after;
    }
  }
}

// The problem tells which header check failed first, and the content is a guess from the opening
// bytes, made apart from it. Nothing may reach the sink, not even a header.
TEST(TableStream, RefusesFilesThatHoldNoTableAndSaysWhatTheyAre) {
  DbfBuilder sound = varied_table(2);
  std::vector<uint8_t> small_header = sound.build();
  // Bytes 8 and 9 hold the header's size, low byte first. A size of 20 is less than the 32 bytes
  // of the fixed part.
  small_header[8] = 20;
  small_header[9] = 0;
  // Read as a header size, bytes 8 and 9 are 'E' and a space, 0x2045 or 8261, far more than the
  // page holds, hence too_short.
  const std::string html = "<!DOCTYPE html>\n<html><head><title>Erro</title></head><body>"
                           "Arquivo n\xC3\xA3o encontrado</body></html>\n";
  // The explicit length keeps the zero bytes, at which the string would otherwise end. Bytes 8 and
  // 9 are 8 and 0, a header size of 8, hence header_size_too_small.
  const std::string zip = std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) +
                          "and enough bytes to pass the fixed part";
  std::vector<uint8_t> random(300);
  uint32_t x = 99;
  for (uint8_t& byte : random) byte = static_cast<uint8_t>((x = x * 69069u + 1) >> 24);
  random[8] = 200;  // a header size the file holds, and junk descriptors
  random[9] = 0;
  // The first field descriptor starts at byte 32 with the field's name, so this makes the name
  // empty.
  random[32] = 0;
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    HeaderProblem problem;
    ContentKind content;
  } cases[] = {
      {"empty", {}, HeaderProblem::too_short, ContentKind::empty},
      {"HTML page", quarnelo_test::bytes_of(html), HeaderProblem::too_short, ContentKind::html},
      {"ZIP archive", quarnelo_test::bytes_of(zip), HeaderProblem::header_size_too_small,
       ContentKind::zip},
      {"gzip", quarnelo_test::bytes_of(std::string("\x1F\x8B\x08\x00", 4) + std::string(60, 'z')),
       HeaderProblem::too_short, ContentKind::gzip},
      {"random", random, HeaderProblem::implausible_field, ContentKind::unknown},
      {"header size 20", small_header, HeaderProblem::header_size_too_small,
       ContentKind::unknown},
      {"cut in the fixed part", std::vector<uint8_t>(small_header.begin(), small_header.begin() + 31),
       HeaderProblem::too_short, ContentKind::unknown},
  };
  // The last case has 31 bytes, one short of the fixed part, and is too_short although its size
  // bytes say 20: the length is checked before the declared size.
  for (const auto& c : cases) {
    CollectingSink sink;
    const TableOutcome out = run(c.file, &sink);
    EXPECT_EQ(out.status, TableStatus::not_a_table) << c.what;
    EXPECT_EQ(out.header_problem, c.problem) << c.what;
    EXPECT_EQ(out.content, c.content) << c.what;
    EXPECT_EQ(sink.header_calls, 0) << c.what;
    EXPECT_TRUE(sink.body_bytes.empty()) << c.what;
  }
}

TEST(TableStream, ReadsATableDamagedByATextModeDownloadThroughTheUndo) {
  // Line feeds in the records and, through them, in the stream.
  DbfBuilder with_notes;
  with_notes.field("NOTE", 'C', 6).field("N", 'N', 3);
  for (int r = 0; r < 3000; r++) {
    with_notes.record({r % 3 ? "a\nb\r\n" : "\r\r\n\n", std::to_string(r % 1000)});
  }
  const std::vector<uint8_t> dbf = with_notes.build();
  const std::vector<uint8_t> dbc = make_dbc(dbf, 1, 4);
  std::vector<uint8_t> damaged;
  // Does what a text mode download does to the .dbc: 0x0A becomes 0x0D 0x0A, also where a 0x0D
  // already stood before it. The undo must then take away one 0x0D and keep the other.
  for (uint8_t byte : dbc) {
    if (byte == 0x0A) damaged.push_back(0x0D);
    damaged.push_back(byte);
  }
  // Makes sure that the .dbc held at least one line feed; otherwise there would be no damage to
  // undo.
  ASSERT_NE(damaged.size(), dbc.size());
  TextModeScan scan;
  scan.feed(damaged.data(), damaged.size());
  EXPECT_TRUE(scan.shows_damage());

  CollectingSink as_is;
  EXPECT_NE(run(damaged, &as_is).status, TableStatus::ok);
  // With blocks of 1 the inserted 0x0D and its 0x0A come in separate reads, so the undo has to
  // remember the first until it sees the second.
  for (size_t block : {size_t{1}, size_t{4096}, SIZE_MAX}) {
    ChunkSource inner(damaged, block);
    TextModeUndo undo(&inner);
    CollectingSink sink;
    const TableOutcome out = stream_table(&undo, TableOptions(), &sink);
    EXPECT_EQ(out.status, TableStatus::ok) << block;
    // The matching CRC shows that the header was restored too, which the comparison of the body
    // does not cover.
    EXPECT_TRUE(out.crc_checked);
    EXPECT_EQ(sink.body_bytes, tail(dbf, with_notes.header_size())) << block;
  }
}

// The list is written by hand, so a new status has to be added here to be covered. The null check
// is fatal because strlen follows.
TEST(TableStream, DescribesEveryStatus) {
  for (TableStatus s : {TableStatus::ok, TableStatus::stopped, TableStatus::read_failed,
                        TableStatus::not_a_table, TableStatus::truncated, TableStatus::damaged,
                        TableStatus::too_long, TableStatus::incomplete,
                        TableStatus::checksum_mismatch}) {
    ASSERT_NE(describe(s), nullptr);
    EXPECT_GT(std::strlen(describe(s)), 5u);
  }
}

}  // namespace
}  // namespace quarnelo
