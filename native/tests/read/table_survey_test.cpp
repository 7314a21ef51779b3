// The survey of a whole table: whether its text is UTF-8, and where each
// integer column turns into doubles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_builder.h"
#include "dbf_samples.h"
#include "read/table_survey.h"
#include "table_harness.h"

namespace quarnelo {
namespace {

using quarnelo_test::DbfBuilder;

// Surveys tables built in memory and checks what is reported about their text and integer columns.
// The table is compressed, streamed from a ChunkSource and cut into whole records by the
// RecordAssembler, which passes them to the SurveySink; the survey is read once the stream has
// ended. The result has one entry for each field, and NEVER stands for a column that stays within
// the integer range.
TableSurvey survey(const DbfBuilder& b, bool check_text, std::vector<uint32_t> integers) {
  quarnelo_test::ChunkSource source(quarnelo_test::make_dbc(b.build(), 0, 6));
  SurveySink sink(check_text, std::move(integers));
  RecordAssembler assembler(&sink);
  const TableOutcome out = stream_table(&source, TableOptions(), &assembler);
  EXPECT_EQ(out.status, TableStatus::ok);
  return sink.survey();
}

// Fields: 0 text, 1 integer, 2 double, 3 integer, 4 date.
DbfBuilder table(uint32_t records) {
  DbfBuilder b;
  // PESO has decimals and is therefore a double column. Its 1e300 in each record would count as an
  // overflow at record 0 if the survey looked at it.
  b.field("NOME", 'C', 8).field("IDADE", 'N', 9).field("PESO", 'N', 9, 2).field("QTD", 'F', 5);
  b.field("DATA", 'D', 8);
  for (uint32_t r = 0; r < records; r++) {
    b.record({"Jos\xC3\xA9", std::to_string(r), "1e300", std::to_string(r % 100), "20160101"});
  }
  return b;
}

// The table's own records are 0 to 19999, so the added ones are 20000 to 20002. In the last of
// them both integer columns overflow again, downwards, and must keep the earlier index.
TEST(TableSurvey, FindsTheFirstRecordBeyondTheRangeOfEachIntegerColumn) {
  DbfBuilder b = table(20000);  // many blocks
  b.record({"x", "1", "1", "inf", "x"});          // record 20000
  b.record({"x", "3e9", "1", "1", "x"});          // record 20001
  b.record({"x", "-3e9", "1", "-inf", "x"});
  // Besides the integer fields 1 and 3 the list names a text, a double and a date field and a
  // field 99 that does not exist. These must be passed over without harm.
  const TableSurvey s = survey(b, true, {0, 1, 2, 3, 4, 99});
  ASSERT_EQ(s.integer_overflow_at.size(), 5u);
  EXPECT_EQ(s.integer_overflow_at[0], NEVER) << "text";
  EXPECT_EQ(s.integer_overflow_at[1], 20001u);
  EXPECT_EQ(s.integer_overflow_at[2], NEVER) << "a double column does not turn";
  EXPECT_EQ(s.integer_overflow_at[3], 20000u);
  EXPECT_EQ(s.integer_overflow_at[4], NEVER);
  EXPECT_TRUE(s.text_is_utf8);
}

// Both integer columns overflow in record 10, but field 1 was not asked for and stays at NEVER.
TEST(TableSurvey, LooksOnlyAtTheIntegerFieldsItIsGiven) {
  DbfBuilder b = table(10);
  b.record({"x", "3e9", "1", "inf", "x"});
  const TableSurvey s = survey(b, false, {3});
  EXPECT_EQ(s.integer_overflow_at[1], NEVER);
  EXPECT_EQ(s.integer_overflow_at[3], 10u);
}

// In "S\xC6o X" the byte 0xC6 opens a two-byte character but an 'o' follows, so the text cannot be
// UTF-8. ABCDEF and 0xC3 fill the 7 bytes of the field, so there the character may have been cut
// by the width. Without the check the answer stays true.
TEST(TableSurvey, TellsTextThatIsNotUtf8) {
  const struct {
    const char* what;
    std::string name;
    std::string text;
    std::string number;
    bool check;
    bool utf8;
  } cases[] = {
      {"UTF-8 text", "NOME", "S\xC3\xA3o", "1", true, true},
      {"UTF-8 cut by the width", "NOME", "ABCDEF\xC3", "1", true, true},
      {"code page 850 text", "NOME", "S\xC6o X", "1", true, false},
      {"a high byte in a number", "NOME", "Sao", "\xFF", true, true},
      {"a field name not UTF-8", "N\xC7O", "Sao", "1", true, false},
      {"not checked", "NOME", "S\xC6o X", "1", false, true},
  };
  for (const auto& c : cases) {
    DbfBuilder b;
    b.field(c.name, 'C', 7).field("N", 'N', 3);
    // Plain ASCII records come first, so the one that decides is found only if the survey reads on
    // to the end.
    for (int r = 0; r < 3000; r++) b.record({"ok", "1"});
    b.record({c.text, c.number});
    EXPECT_EQ(survey(b, c.check, {}).text_is_utf8, c.utf8) << c.what;
  }
}

}  // namespace
}  // namespace quarnelo
