// dbc csv: values as read_dbc() gives them, quoting, encodings, columns,
// standard input and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_samples.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_samples.h"

namespace quarnelo_test {
namespace {

// A table of one field of each kind, and the CSV of each record.
struct ValueRow {
  // The values are in the order of the fields in write_value_table: text, integer, decimal, date,
  // logical. The csv text has no newline at its end; the test adds it.
  std::vector<std::string> fields;
  const char* csv;
};

// All rows go into one table, so their order matters: in the integer column, "nan" is empty in the
// third row but NaN in the last, after 3000000000 has made the column double. Dates are read
// leniently, then checked: in "2016 101" the space is skipped, 10 is the month and 1 the day,
// while 19990231 names no real day and comes out empty. 20000229 stands because 2000 was a leap
// year.
const ValueRow kValueRows[] = {
    {{"plain", "12", "3.25", "20160101", "T"}, "plain,12,3.25,2016-01-01,TRUE"},
    {{"a,b", "-7", "-0.5", "", "f"}, "\"a,b\",-7,-0.5,,FALSE"},
    {{"say \"hi\"", "nan", "nan", "2016 101", "?"}, "\"say \"\"hi\"\"\",,NaN,2016-10-01,"},
    {{"two\nlines", "abc", "inf", "20160199", "y"}, "\"two\nlines\",,Inf,,TRUE"},
    {{"cr\rhere", "12.9", "-inf", "00000000", "N"}, "\"cr\rhere\",12,-Inf,,FALSE"},
    {{"  padded  ", "", "1e-5", "2016011", " "}, "padded,,1e-05,2016-01-01,"},
    // Beyond R's integers: the column turns into doubles from here on, the
    // values before keeping their integer part.
    {{"", "3000000000", "0.1", "19990231", "t"}, ",3e+09,0.1,,TRUE"},
    {{"after", "12.9", "", "20000229", "F"}, "after,12.9,,2000-02-29,FALSE"},
    {{"nan", "nan", "*", "0000", "n"}, "nan,NaN,,,FALSE"},
};

std::string write_value_table(const TempDir& dir) {
  DbfBuilder table;
  // The integer field is 12 wide so that the ten digits of 3000000000 fit, with no decimals
  // declared, which is what makes it an integer column to begin with.
  table.field("T", 'C', 12).field("I", 'N', 12).field("F", 'N', 8, 2).field("D", 'D', 8).field("L", 'L', 1);
  for (const ValueRow& row : kValueRows) table.record(row.fields);
  const std::string path = dir.file("values.dbc");
  write_file(path, dbc_of(table));
  return path;
}

TEST(Csv, ValuesAreReadDbcsAndQuotedAsNeeded) {
  const TempDir dir;
  const ToolRun run = run_dbc({"csv", write_value_table(dir)});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string expected = "T,I,F,D,L\n";
  for (const ValueRow& row : kValueRows) expected += std::string(row.csv) + "\n";
  EXPECT_EQ(run.out, expected);
}

TEST(Csv, ColumnsAreChosenByNameInTheOrderGiven) {
  const TempDir dir;
  const std::string path = write_value_table(dir);
  const ToolRun run = run_dbc({"csv", path, "--columns", "L,T"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The first two records are enough to show the order of the columns, and that a quoted value
  // stays quoted when it comes last.
  const std::string expected = "L,T\nTRUE,plain\nFALSE,\"a,b\"\n";
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);

  // A missing column fails the run even though T exists, and the message lists the names in table
  // order to help with a misspelling.
  const ToolRun unknown = run_dbc({"csv", path, "--columns", "T,NOPE"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("has no column 'NOPE' (its columns: T, I, F, D, L)"), std::string::npos)
      << unknown.err;
}

// A table of one text field named `field` and one number.
std::string write_text_table(const TempDir& dir, const char* name, const std::string& field,
                             const std::string& value, uint32_t width) {
  DbfBuilder table;
  // The width counts bytes, not characters, which is how a value can end in the middle of a UTF-8
  // character.
  table.field(field, 'C', width).field("N", 'N', 3);
  table.record({value, "1"});
  const std::string path = dir.file(name);
  write_file(path, dbc_of(table));
  return path;
}

TEST(Csv, EncodingsOfTheText) {
  const TempDir dir;
  // In code page 850: "AÇÃO" and "JOSÉ".
  const std::string cp850 = write_text_table(dir, "cp850.dbc", "A\x80\xC7O", "JOS\x90", 8);
  // In UTF-8, with a character cut off at the end of its field: "AÇÃO" in
  // 4 bytes.
  const std::string utf8 =
      write_text_table(dir, "utf8.dbc", "A\xC3\x87\xC3\x83O", "\x41\xC3\x87\xC3", 4);
  // The same bytes tell the encodings apart. In the name, 0x80 and 0xC7 are Ç and Ã in code page
  // 850, written as C3 87 and C3 83 in UTF-8. Read as Latin-1 they are U+0080 and Ç, written as C2
  // 80 and C3 87.
  const struct {
    std::string file;
    const char* encoding;
    int status;
    std::string out;
    const char* said;
  } cases[] = {
      {cp850, "auto", 0, "A\xC3\x87\xC3\x83O,N\nJOS\xC3\x89,1\n", ""},
      {cp850, "cp850", 0, "A\xC3\x87\xC3\x83O,N\nJOS\xC3\x89,1\n", ""},
      {cp850, "latin1", 0, "A\xC2\x80\xC3\x87O,N\nJOS\xC2\x90,1\n", ""},
      // The bytes kept; names are text all the same, decoded as auto does.
      {cp850, "none", 0, "A\xC3\x87\xC3\x83O,N\nJOS\x90,1\n", ""},
      {cp850, "utf-8", 1, "", "is not valid UTF-8; try --encoding auto, cp850 or none"},
      {utf8, "auto", 0, "A\xC3\x87\xC3\x83O,N\nA\xC3\x87,1\n", ""},
  };
  // In the last case the four bytes of the field end with a lone C3, the first half of a two-byte
  // character. It is dropped, so A and C3 87 are left, and the cut must not make auto take the
  // text for another encoding.
  for (const auto& c : cases) {
    const ToolRun run = run_dbc({"csv", c.file, "--encoding", c.encoding});
    EXPECT_EQ(run.status, c.status) << c.encoding << ": " << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.out, c.out) << c.file << " in " << c.encoding;
    }
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

TEST(Csv, PlainTablesAreReadAsTheyAre) {
  const TempDir dir;
  const std::vector<uint8_t> table = small_table(2).build();
  // The same bytes get both names: the content decides how the table is read, and the name decides
  // whether there is a warning.
  write_file(dir.file("plain.dbf"), table);
  write_file(dir.file("plain.dbc"), table);
  const std::string rows = "CODE,NAME,COUNT,SEEN\n100000,name 0,0,2016-01-10\n100001,name 7,1,2016-01-11\n";
  const ToolRun named = run_dbc({"csv", dir.file("plain.dbf")});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, rows);
  EXPECT_EQ(named.err, "");
  const ToolRun misnamed = run_dbc({"csv", dir.file("plain.dbc")});
  EXPECT_EQ(misnamed.out, rows);
  EXPECT_NE(misnamed.err.find("warning: " + dir.file("plain.dbc") + ": is not compressed"), std::string::npos)
      << misnamed.err;
}

TEST(Csv, StandardInputNeedsTheEncodingNamed) {
  // A file may leave the encoding out, as the run further down does, but standard input may not.
  // That is a fault of usage, hence status 2.
  const ToolRun refused = run_dbc({"csv", "-"}, fixture("LTANSE16.dbc"));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("name the encoding"), std::string::npos) << refused.err;
  const ToolRun piped = run_dbc({"csv", "-", "--encoding", "utf-8"}, fixture("LTANSE16.dbc"));
  EXPECT_EQ(piped.status, 0) << piped.err;
  const ToolRun file = run_dbc({"csv", fixture("LTANSE16.dbc")});
  // The text from the pipe must equal that of the named file, so giving the encoding replaces the
  // detection without changing the result.
  EXPECT_EQ(piped.out, file.out);
  EXPECT_EQ(file.out.substr(0, 32), "NU_NOTIFIC,TP_NOT,ID_AGRAVO,DT_N");
}

TEST(Csv, OutputFilesArePutInPlaceWhole) {
  const TempDir dir;
  const std::string output = dir.file("table.csv");
  const ToolRun written = run_dbc({"csv", fixture("LEIVMA16.dbc"), "-o", output});
  EXPECT_EQ(written.status, 0) << written.err;
  // A run to standard output gives the reference, so the two destinations are held to the same
  // bytes.
  const ToolRun shown = run_dbc({"csv", fixture("LEIVMA16.dbc")});
  const std::vector<uint8_t> expected(shown.out.begin(), shown.out.end());
  EXPECT_EQ(file_bytes(output), expected);

  // A different table is used on purpose: writing over the file would change its bytes and show in
  // the comparison below.
  const ToolRun kept = run_dbc({"csv", fixture("LTANSE16.dbc"), "-o", output});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("already exists; use -f"), std::string::npos) << kept.err;
  EXPECT_EQ(file_bytes(output), expected);

  // A damaged table leaves no file.
  write_file(dir.file("cut.dbc"), damaged_files()[0].bytes);
  // Rows may have been made before the end of the data turns out to be missing, so neither the CSV
  // nor a scratch folder may be left.
  const ToolRun failed = run_dbc({"csv", dir.file("cut.dbc"), "-o", dir.file("cut.csv")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("is incomplete"), std::string::npos) << failed.err;
  EXPECT_FALSE(file_exists(dir.file("cut.csv")));
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());
}

}  // namespace
}  // namespace quarnelo_test
