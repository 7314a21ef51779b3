// The header parser on sound headers, headers cut or padded in every way met
// in the field, and headers that are no table's.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "dbf/dbc_layout.h"
#include "dbf/dbf_header.h"
#include "dbf_builder.h"

namespace quarnelo {
namespace {

using quarnelo_test::DbfBuilder;

// The shared sample: a header of 32 + 3 * 32 + 1 = 129 bytes and one record of 1 + 7 + 3 + 12 =
// 23. Many tests below rely on these sizes and on the field order.
DbfBuilder three_fields() {
  DbfBuilder b;
  b.field("CODIGO", 'C', 7).field("IDADE", 'N', 3).field("VALOR", 'N', 12, 2);
  b.record({"A1", "42", "3.50"});
  return b;
}

HeaderProblem parse(const std::vector<uint8_t>& bytes, DbfHeader* header) {
  return parse_dbf_header(bytes.data(), bytes.size(), header);
}

TEST(DbfHeader, ReadsTheFixedPartAndEveryDescriptor) {
  DbfBuilder b = three_fields();
  // Changes the count in the header without adding records. 70000 doesn't fit in 16 bits, so a
  // parser that read only two bytes of the count would fail.
  b.declared_records(70000);
  const std::vector<uint8_t> bytes = b.header();
  DbfHeader h;
  ASSERT_EQ(parse(bytes, &h), HeaderProblem::none);
  EXPECT_EQ(h.version, 0x03);
  EXPECT_EQ(h.update_year, 124);
  EXPECT_EQ(h.update_month, 6);
  EXPECT_EQ(h.update_day, 30);
  EXPECT_EQ(h.records, 70000u);
  EXPECT_EQ(h.header_size, 32u + 3 * 32 + 1);
  EXPECT_EQ(h.record_length, 1u + 7 + 3 + 12);
  EXPECT_TRUE(h.terminated);
  ASSERT_EQ(h.fields.size(), 3u);
  // Offsets count from the start of the record, whose first byte is the deletion flag: the first
  // field is at 1, the next at 1 + 7 = 8, the last at 8 + 3 = 11.
  const struct {
    const char* name;
    char type;
    uint32_t offset, length, decimals;
  } expected[] = {{"CODIGO", 'C', 1, 7, 0}, {"IDADE", 'N', 8, 3, 0}, {"VALOR", 'N', 11, 12, 2}};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(h.fields[i].name, expected[i].name);
    EXPECT_EQ(h.fields[i].type, expected[i].type);
    EXPECT_EQ(h.fields[i].offset, expected[i].offset);
    EXPECT_EQ(h.fields[i].length, expected[i].length);
    EXPECT_EQ(h.fields[i].decimals, expected[i].decimals);
  }
  // The sum is made in 64 bits: 129 + 70000 * 23 = 1610129 here, but larger counts and records can
  // pass 32 bits.
  EXPECT_EQ(h.declared_size(), uint64_t{h.header_size} + 70000ull * h.record_length);
  EXPECT_EQ(h.size_limit(), h.declared_size() + 1 + TABLE_SIZE_MARGIN);
}

// The same table is parsed whole and then cut to exactly header_size bytes, so a caller needs to
// have only the header at hand.
TEST(DbfHeader, LooksAtNoByteAfterTheHeader) {
  std::vector<uint8_t> bytes = three_fields().build();
  DbfHeader whole, alone;
  ASSERT_EQ(parse(bytes, &whole), HeaderProblem::none);
  bytes.resize(whole.header_size);
  ASSERT_EQ(parse(bytes, &alone), HeaderProblem::none);
  EXPECT_EQ(alone.fields.size(), whole.fields.size());
}

TEST(DbfHeader, KeepsFieldNamesAsStoredUpToTheFirstNul) {
  DbfBuilder b;
  // The explicit length 5 keeps the NUL and the bytes after it in the builder's input; the parser
  // must drop them. The last name holds a two-byte UTF-8 letter, which must come back as raw
  // bytes, not converted.
  b.field("ABCDEFGHIJK", 'C', 1).field(std::string("AB\0CD", 5), 'C', 1).field("N\xC3\x83O", 'C', 1);
  DbfHeader h;
  ASSERT_EQ(parse(b.header(), &h), HeaderProblem::none);
  EXPECT_EQ(h.fields[0].name, "ABCDEFGHIJK");  // all 11 bytes, no NUL
  EXPECT_EQ(h.fields[1].name, "AB");
  EXPECT_EQ(h.fields[2].name, "N\xC3\x83O");
}

TEST(DbfHeader, KeepsEveryTypeLetter) {
  // Space and '~' are the first and last printable ASCII characters. They are accepted here, while
  // their neighbours 0x1F and 0x7F are refused in RefusesImplausibleDescriptors.
  const std::string types = "CNFDLMBGPYTI@O+0 ~cn";
  DbfBuilder b;
  for (char t : types) b.field(std::string("F") + t, t, 2);
  DbfHeader h;
  ASSERT_EQ(parse(b.header(), &h), HeaderProblem::none);
  ASSERT_EQ(h.fields.size(), types.size());
  for (size_t i = 0; i < types.size(); i++) EXPECT_EQ(h.fields[i].type, types[i]);
}

// Headers whose size and descriptors disagree, as some writers leave them.
struct LayoutCase {
  // Also becomes the test's name, so it must stay unique after punctuation is replaced.
  const char* what;
  // Whether the builder writes a terminator; terminated_seen is what the parser reports, and
  // differs when the size cuts the terminator off.
  bool terminated;
  int size_change;  // added to the size the descriptors need
  uint8_t padding;  // the byte the header is padded with past its descriptors
  HeaderProblem problem;
  // Descriptors read before the parser stopped, which are kept even when it reports a problem.
  size_t fields;
  bool terminated_seen;
};

// GoogleTest finds this through the parameter's namespace and prints the description instead of
// the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class DbfHeaderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DbfHeaderLayout, FindsTheDescriptorsThatLieInTheHeader) {
  const LayoutCase& c = GetParam();
  DbfBuilder b = three_fields();
  b.terminated(c.terminated);
  // Must be read before the next line overrides the size, since both the new size and the start of
  // the padding are derived from it.
  const uint32_t needed = b.header_size();
  // The sum is made in int because size_change can be negative.
  b.header_size(static_cast<uint32_t>(static_cast<int>(needed) + c.size_change));
  std::vector<uint8_t> bytes = b.header();
  // Does nothing when the size was reduced, as no bytes then lie past the descriptors' own.
  for (size_t i = needed; i < bytes.size(); i++) bytes[i] = c.padding;
  DbfHeader h;
  EXPECT_EQ(parse(bytes, &h), c.problem) << c.what;
  EXPECT_EQ(h.fields.size(), c.fields) << c.what;
  EXPECT_EQ(h.terminated, c.terminated_seen) << c.what;
}

// Without a terminator, each whole 32 bytes left in the header is read as a descriptor: 20 junk
// bytes are too few and are ignored, while 32 or 64 bytes of padding give an implausible field.
// With the size cut by 20, 129 - 20 - 32 = 77 bytes remain, which hold two descriptors and a part
// that is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbfHeaderLayout,
    ::testing::Values(
        LayoutCase{"terminated, exact", true, 0, 0, HeaderProblem::none, 3, true},
        LayoutCase{"no terminator, exact", false, 0, 0, HeaderProblem::none, 3, false},
        LayoutCase{"terminated, zero padding", true, 263, 0, HeaderProblem::none, 3, true},
        LayoutCase{"terminated, one more byte", true, 1, 0, HeaderProblem::none, 3, true},
        LayoutCase{"no terminator, a partial descriptor of junk", false, 20, 'X',
                   HeaderProblem::none, 3, false},
        LayoutCase{"no terminator, zero padding", false, 64, 0,
                   HeaderProblem::implausible_field, 3, false},
        LayoutCase{"no terminator, junk padding", false, 32, 0xFF,
                   HeaderProblem::implausible_field, 3, false},
        LayoutCase{"size cuts the last descriptor", true, -20, 0, HeaderProblem::none, 2, false},
        LayoutCase{"size cuts off the terminator", true, -1, 0, HeaderProblem::none, 3, false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      std::string name;
      // GoogleTest takes only letters, digits and underscores in these names, so "terminated,
      // exact" becomes "terminated__exact".
      for (const char* p = info.param.what; *p; p++) name += std::isalnum(*p) ? *p : '_';
      return name;
    });

TEST(DbfHeader, RefusesHeaderSizesThatHoldNoDescriptor) {
  for (uint32_t size : {0u, 1u, 10u, 31u, 32u}) {
    std::vector<uint8_t> bytes = three_fields().build();
    // Bytes 8 and 9 hold the header size, low byte first. Patching them leaves the rest of the
    // file sound, so the size alone causes the refusal.
    bytes[8] = static_cast<uint8_t>(size);
    bytes[9] = 0;
    DbfHeader h;
    EXPECT_EQ(parse(bytes, &h), HeaderProblem::header_size_too_small) << size;
    // The refused size is still reported, so a caller can quote it.
    EXPECT_EQ(h.header_size, size);
    EXPECT_TRUE(h.fields.empty());
  }
}

TEST(DbfHeader, RefusesBytesShorterThanTheFixedPartOrTheHeader) {
  const std::vector<uint8_t> bytes = three_fields().build();
  DbfHeader h;
  for (size_t size : {size_t{0}, size_t{1}, size_t{10}, size_t{31}}) {
    EXPECT_EQ(parse_dbf_header(bytes.data(), size, &h), HeaderProblem::too_short) << size;
  }
  // The fixed part is complete here, but the header declares 129 bytes, so even 128 are too few.
  for (size_t size : {size_t{32}, size_t{64}, size_t{128}}) {
    EXPECT_EQ(parse_dbf_header(bytes.data(), size, &h), HeaderProblem::too_short) << size;
    EXPECT_EQ(h.records, 1u) << "the fixed part is read before the cut";
  }
}

TEST(DbfHeader, RefusesAHeaderWithoutFields) {
  // The terminator right after the fixed part; no room for a descriptor.
  DbfBuilder none;
  EXPECT_EQ(none.header_size(), 33u);
  DbfHeader h;
  EXPECT_EQ(parse(none.header(), &h), HeaderProblem::no_fields);
  EXPECT_TRUE(h.terminated);
  // These leave 1, 18 and 31 bytes after the fixed part, each less than the 32 of a descriptor. At
  // 32 and below the answer is header_size_too_small instead.
  for (uint32_t size : {33u, 50u, 63u}) {
    DbfBuilder short_header = three_fields();
    short_header.header_size(size);
    EXPECT_EQ(parse(short_header.header(), &h), HeaderProblem::no_fields) << size;
  }
}

TEST(DbfHeader, RefusesImplausibleDescriptors) {
  struct Case {
    const char* what;
    size_t byte;  // in the second descriptor
    uint8_t value;
  } cases[] = {{"name starts with NUL", 0, 0x00},  {"type NUL", 11, 0x00},
               {"type control", 11, 0x1F},         {"type DEL", 11, 0x7F},
               {"type high byte", 11, 0xC3},       {"length 0", 16, 0x00}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = three_fields().header();
    // The second descriptor starts at 32 + 32 = 64. Within it, byte 0 begins the name, byte 11 is
    // the type and byte 16 the length.
    bytes[64 + c.byte] = c.value;
    DbfHeader h;
    EXPECT_EQ(parse(bytes, &h), HeaderProblem::implausible_field) << c.what;
    // Parsing stops at the bad descriptor, and the sound one before it stays in the list.
    EXPECT_EQ(h.fields.size(), 1u) << c.what;
  }
}

TEST(DbfHeader, NeedsTheFieldsToFitInTheRecord) {
  // The fields take 22 bytes after the deletion flag.
  const struct {
    uint32_t record_length;
    HeaderProblem problem;
  } cases[] = {{0, HeaderProblem::fields_exceed_record},
               {22, HeaderProblem::fields_exceed_record},
               {23, HeaderProblem::none},
               {24, HeaderProblem::none},
               {4000, HeaderProblem::none}};
  // The limit is 22 + 1 = 23 bytes. A longer record is accepted, as the fields need not fill it.
  for (const auto& c : cases) {
    DbfBuilder b = three_fields();
    b.record_length(c.record_length);
    DbfHeader h;
    EXPECT_EQ(parse(b.header(), &h), c.problem) << c.record_length;
  }
}

// Unlike the description of a content kind, this one must exist for the value none too, and all
// six texts must differ.
TEST(DbfHeader, DescribesEveryProblemInItsOwnWords) {
  std::set<std::string> seen;
  for (HeaderProblem p :
       {HeaderProblem::none, HeaderProblem::too_short, HeaderProblem::header_size_too_small,
        HeaderProblem::no_fields, HeaderProblem::implausible_field,
        HeaderProblem::fields_exceed_record}) {
    ASSERT_NE(describe(p), nullptr);
    seen.insert(describe(p));
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST(DbcLayout, SplitsAFileAndToldPlainTablesBySize) {
  DbfBuilder b = three_fields();
  std::vector<uint8_t> file = b.header();
  const uint32_t header_size = b.header_size();
  // Four checksum bytes, lowest first, then three bytes of stream. Splitting only locates the
  // stream and doesn't decode it, so the three need not be a complete one.
  file.insert(file.end(), {0x78, 0x56, 0x34, 0x12, 0x00, 0x06, 0xAB});
  DbcParts parts;
  ASSERT_TRUE(split_dbc(file.data(), file.size(), &parts));
  EXPECT_EQ(parts.header_size, header_size);
  EXPECT_EQ(parts.stored_crc, 0x12345678u);
  // The stream points into the caller's buffer, which must therefore outlive the parts.
  EXPECT_EQ(parts.stream, file.data() + header_size + 4);
  EXPECT_EQ(parts.stream_size, 3u);
  // A file that ends right after the checksum still splits, with an empty stream; one byte less
  // and the checksum is incomplete.
  EXPECT_TRUE(split_dbc(file.data(), header_size + 4, &parts));
  EXPECT_EQ(parts.stream_size, 0u);
  EXPECT_FALSE(split_dbc(file.data(), header_size + 3, &parts));
  // Nine bytes end before the second byte of the header size, so the split must refuse without
  // reading it.
  EXPECT_FALSE(split_dbc(file.data(), 9, &parts));

  DbfHeader h;
  ASSERT_EQ(parse(b.header(), &h), HeaderProblem::none);
  // One record gives 129 + 23 = 152 bytes. A plain table may have that size or one byte more, so
  // 152 and 153 pass while 151 and 154 don't.
  const uint64_t declared = h.declared_size();
  EXPECT_FALSE(is_plain_table_size(h, declared - 1));
  EXPECT_TRUE(is_plain_table_size(h, declared));
  EXPECT_TRUE(is_plain_table_size(h, declared + 1));
  EXPECT_FALSE(is_plain_table_size(h, declared + 2));
}

}  // namespace
}  // namespace quarnelo
