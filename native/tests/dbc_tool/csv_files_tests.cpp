// dbc csv over several files with an --id column, and --schema, which tells
// readers the column types so that codes keep their leading zeros.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_samples.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_samples.h"

namespace quarnelo_test {
namespace {

// Runs the csv command and compares its text with an expectation that is either written out in
// full or put together from single-file runs. For joined files, the first run gives the heading
// and rows_of takes the rows of each run, adding the id value where --id is in use. The type tests
// follow the schema to the place it goes: standard output, a file beside the CSV, or standard
// error when the CSV itself takes standard output. Refusals are checked by status, by message and
// by the absence of an output file.
std::string read_text(const std::string& path) {
  const std::vector<uint8_t> bytes = file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The lines of a CSV after its first, each with `prefix` before it.
std::string rows_of(const std::string& csv, const std::string& prefix) {
  // The text must end with a newline, as the loop moves on by finding the next one. Lines are
  // split at every newline, quoted or not, so a non-empty prefix suits only tables whose fields
  // hold no line breaks. For example, "H\nx\ny\n" with the prefix "p," gives "p,x\np,y\n".
  std::string rows;
  size_t at = csv.find('\n') + 1;
  while (at < csv.size()) {
    const size_t end = csv.find('\n', at);
    // The length end + 1 - at takes in the newline, so the rows can be joined without adding one.
    rows += prefix + csv.substr(at, end + 1 - at);
    at = end + 1;
  }
  return rows;
}

TEST(CsvFiles, JoinsTablesWithThePathOfEachRowsFile) {
  const TempDir dir;
  write_file(dir.file("a.dbc"), dbc_of(small_table(3)));
  // The comma in this name forces the id to be quoted in every row of the second file, while the
  // path of a.dbc stays bare.
  write_file(dir.file("b,c.dbc"), dbc_of(small_table(40)));
  const std::string a = run_dbc({"csv", dir.file("a.dbc")}).out;
  const std::string b = run_dbc({"csv", dir.file("b,c.dbc")}).out;
  const ToolRun run = run_dbc({"csv", dir.file("a.dbc"), dir.file("b,c.dbc"), "--id", "file",
                               "-o", dir.file("all.csv")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The heading is taken from the first file alone and gets the id's name in front; the heading of
  // the second must not appear among the rows.
  const std::string expected = "file," + a.substr(0, a.find('\n') + 1) +
                               rows_of(a, dir.file("a.dbc") + ",") +
                               rows_of(b, "\"" + dir.file("b,c.dbc") + "\",");
  EXPECT_EQ(read_text(dir.file("all.csv")), expected);
  // Without --id, on standard output, the rows one after another.
  const ToolRun plain = run_dbc({"csv", dir.file("a.dbc"), dir.file("b,c.dbc"), "--columns", "NAME"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  const std::string names_a = run_dbc({"csv", dir.file("a.dbc"), "--columns", "NAME"}).out;
  const std::string names_b = run_dbc({"csv", dir.file("b,c.dbc"), "--columns", "NAME"}).out;
  EXPECT_EQ(plain.out, names_a + rows_of(names_b, ""));
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());
}

// A table after the first cannot empty the output to read again: its
// repair is settled before it writes.
TEST(CsvFiles, ATableDamagedInTextModeAfterTheFirstIsRepairedInPlace) {
  const TempDir dir;
  const std::string published = fixture("LEIVMA16.dbc");
  write_file(dir.file("damaged.dbc"), as_text_mode_download(file_bytes(published)));
  // The undamaged file on its own is the reference: the joined output must be its text once,
  // followed by its rows again.
  const std::string alone = run_dbc({"csv", published, "--encoding", "cp850"}).out;
  const ToolRun run = run_dbc({"csv", published, dir.file("damaged.dbc"), "--encoding", "cp850",
                               "-o", dir.file("both.csv")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The repair is reported on standard error although the run succeeds, so the status alone would
  // not show that it took place.
  EXPECT_NE(run.err.find("damaged.dbc: "), std::string::npos) << run.err;
  EXPECT_EQ(read_text(dir.file("both.csv")), alone + rows_of(alone, ""));
}

// The expected text is written out because rows_of would put a path after the break inside
// "two\nlines". The id belongs to a record, not to a line: three records give three paths over
// five lines. In the last one the inner quotes are doubled and the break stays before the closing
// quote.
TEST(CsvFiles, AFieldWithALineBreakGetsOneId) {
  const TempDir dir;
  DbfBuilder table;
  table.field("T", 'C', 12).field("N", 'N', 3);
  table.record({"two\nlines", "1"});
  table.record({"one", "2"});
  table.record({"a \"b\"\n", "3"});
  write_file(dir.file("t.dbc"), dbc_of(table));
  const ToolRun run = run_dbc({"csv", dir.file("t.dbc"), "--id", "f", "--encoding", "utf-8"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string path = dir.file("t.dbc");
  EXPECT_EQ(run.out, "f,T,N\n" + path + ",\"two\nlines\",1\n" + path + ",one,2\n" + path +
                         ",\"a \"\"b\"\"\n\",3\n");
}

TEST(CsvFiles, RefusesMismatchedColumnsAndAnIdThatIsAColumn) {
  const TempDir dir;
  write_file(dir.file("a.dbc"), dbc_of(small_table(3)));
  // This table has CODE and nothing else, so it cannot be joined with small_table as it is, but it
  // can once --columns narrows both to CODE.
  DbfBuilder other;
  other.field("CODE", 'C', 6);
  other.record({"001"});
  write_file(dir.file("other.dbc"), dbc_of(other));
  // Status 1 is for a request that the tables themselves rule out, such as an id that is already a
  // column; status 2 is for arguments that are wrong whatever the files hold.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* said;
  } cases[] = {
      {{"csv", dir.file("a.dbc"), dir.file("other.dbc"), "-o", dir.file("x.csv")}, 1,
       "has other columns than"},
      {{"csv", dir.file("a.dbc"), "--id", "CODE", "-o", dir.file("x.csv")}, 1,
       "--id names the column 'CODE'"},
      {{"csv", dir.file("a.dbc"), "--schema", "xml"}, 2, "--schema takes duckdb"},
      {{"csv", dir.file("a.dbc"), "--schema", "csv"}, 2, "needs -o OUT"},
      {{"csv"}, 2, "needs at least one FILE"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_dbc(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  // Two of the cases name x.csv, and neither may leave it behind, not even with the rows of the
  // first table.
  EXPECT_FALSE(file_exists(dir.file("x.csv")));
  // With the columns both have, they join.
  EXPECT_EQ(run_dbc({"csv", dir.file("a.dbc"), dir.file("other.dbc"), "--columns", "CODE"}).out,
            "CODE\n100000\n100001\n100002\n001\n");
}

TEST(CsvFiles, SchemaTellsTheTypesOfTheColumns) {
  const TempDir dir;
  DbfBuilder table;
  table.field("CODE", 'C', 6).field("SMALL", 'N', 9).field("WIDE", 'N', 12).field("RATE", 'N', 8, 2)
      .field("SEEN", 'D', 8).field("OK", 'L', 1);
  // The values fit their types: nine digits stay within a 32-bit integer, while 3000000000 is
  // above its limit of 2147483647 and needs a double. CODE is made of digits but is a text field,
  // so it must be VARCHAR for 001 to keep its zeros.
  table.record({"001", "1", "3000000000", "1.5", "20160101", "T"});
  write_file(dir.file("t.dbc"), dbc_of(table));
  const ToolRun printed = run_dbc({"csv", dir.file("t.dbc"), "--id", "file", "--schema", "duckdb",
                                   "-o", dir.file("t.csv")});
  EXPECT_EQ(printed.status, 0) << printed.err;
  // The CSV goes to a file here, which leaves standard output free for the read_csv call. The id
  // column is not in the table, yet it needs a type as well.
  EXPECT_EQ(printed.out, "read_csv('" + dir.file("t.csv") + "', header = true, types = {"
                         "'file': 'VARCHAR', 'CODE': 'VARCHAR', 'SMALL': 'INTEGER', "
                         "'WIDE': 'DOUBLE', 'RATE': 'DOUBLE', 'SEEN': 'DATE', 'OK': 'BOOLEAN'})\n");
  const ToolRun beside = run_dbc({"csv", dir.file("t.dbc"), "--schema", "csv", "--columns",
                                  "OK,CODE", "-o", dir.file("u.csv")});
  EXPECT_EQ(beside.status, 0) << beside.err;
  // The types follow the order of --columns, OK before CODE, and not the order of the table, so
  // that they line up with the CSV.
  EXPECT_EQ(read_text(dir.file("u.types.csv")), "column,duckdb,r\nOK,BOOLEAN,logical\nCODE,VARCHAR,character\n");
  EXPECT_EQ(read_text(dir.file("u.csv")), "OK,CODE\nTRUE,001\n");
  // A file of types that exists is refused before the CSV is written.
  write_file(dir.file("w.types.csv"), {1});
  const ToolRun refused = run_dbc({"csv", dir.file("t.dbc"), "--schema", "csv", "-o", dir.file("w.csv")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("w.types.csv: already exists"), std::string::npos) << refused.err;
  EXPECT_FALSE(file_exists(dir.file("w.csv")));
  // An integer column in one file and a double one in another is a double.
  DbfBuilder doubles;
  // The names match those of t.dbc, and SMALL now has two decimals, which makes it a double in
  // this file and an integer in the other.
  doubles.field("CODE", 'C', 6).field("SMALL", 'N', 9, 2).field("WIDE", 'N', 12).field("RATE", 'N', 8, 2)
      .field("SEEN", 'D', 8).field("OK", 'L', 1);
  doubles.record({"002", "1.25", "1", "2", "20160102", "F"});
  write_file(dir.file("d.dbc"), dbc_of(doubles));
  const ToolRun both = run_dbc({"csv", dir.file("t.dbc"), dir.file("d.dbc"), "--columns", "SMALL",
                                "--schema", "duckdb"});
  EXPECT_EQ(both.status, 0) << both.err;
  // The wider type changes the schema and not the text: the integer still prints as 1, not 1.00.
  EXPECT_EQ(both.out, "SMALL\n1\n1.25\n");
  // Standard output carries the rows here, so the schema has to go to standard error to keep the
  // CSV readable.
  EXPECT_NE(both.err.find("types = {'SMALL': 'DOUBLE'}"), std::string::npos) << both.err;
}

}  // namespace
}  // namespace quarnelo_test
