// The real files of the repository through the whole reader: stream, records
// and survey.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_samples.h"
#include "values/column_kind.h"
#include "read/table_survey.h"
#include "table_harness.h"

#ifndef QUARNELO_FIXTURES
#error "QUARNELO_FIXTURES must name the folder of real .dbc files"
#endif

namespace quarnelo {
namespace {

TEST(RealTables, ReadWholeWithTheirCrcAndRecords) {
  const struct {
    const char* file;
    uint32_t records, record_length, header_size;
    // Whether one more byte follows the size the header declares; table_size must then be greater
    // by 1.
    bool end_byte;
    bool utf8;
  } cases[] = {{"LEIVAC15.dbc", 0, 517, 2434, true, true},
               {"LTANSE16.dbc", 2, 234, 2050, true, true},
               {"LEIVMA16.dbc", 1031, 517, 2434, true, true},
               {"DOAC2019.dbc", 4098, 490, 2817, true, true},
               {"DNAC2005.DBC", 17482, 205, 865, false, true}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> file =
        quarnelo_test::read_file(std::string(QUARNELO_FIXTURES) + "/" + c.file);
    quarnelo_test::ChunkSource source(file, 65536);
    // stream_table feeds the assembler, which passes whole records on to the survey. Each keeps a
    // pointer to the next, so the survey is declared first and outlives the assembler.
    SurveySink survey(true, {});
    RecordAssembler assembler(&survey);
    const TableOutcome out = stream_table(&source, TableOptions(), &assembler);
    EXPECT_EQ(out.status, TableStatus::ok) << c.file << ": " << describe(out.status);
    EXPECT_EQ(out.format, TableFormat::dbc) << c.file;
    // An ok status alone would not show that a checksum was compared, so this is asked for
    // separately.
    EXPECT_TRUE(out.crc_checked) << c.file;
    EXPECT_EQ(out.header.records, c.records) << c.file;
    EXPECT_EQ(out.header.record_length, c.record_length) << c.file;
    EXPECT_EQ(out.header.header_size, c.header_size) << c.file;
    EXPECT_EQ(out.table_size, out.header.declared_size() + (c.end_byte ? 1 : 0)) << c.file;
    // The compressed data must end exactly at the end of the file, with no bytes left over.
    EXPECT_EQ(out.input_used, file.size()) << c.file;
    // The count covers deleted records too, and is 0 for the table that has a header but no
    // records.
    EXPECT_EQ(assembler.records_delivered(), c.records) << c.file;
    EXPECT_EQ(survey.survey().text_is_utf8, c.utf8) << c.file;
  }
}

}  // namespace
}  // namespace quarnelo
