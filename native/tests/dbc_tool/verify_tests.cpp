// dbc verify: one line per file, in order, whatever -j; the exit status
// tells whether all are sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_samples.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_samples.h"

namespace quarnelo_test {
namespace {

// Five files under -j 4 must still be reported in the order of the arguments, because the whole
// output is compared as one string. LEIVAC15.dbc shows that a table with no records counts as
// sound.
TEST(Verify, RealFilesAreSoundWithTheirRecordCounts) {
  const struct {
    const char* name;
    const char* records;
  } files[] = {{"DNAC2005.DBC", "17482"}, {"DOAC2019.dbc", "4098"}, {"LEIVAC15.dbc", "0"},
               {"LEIVMA16.dbc", "1031"},  {"LTANSE16.dbc", "2"}};
  std::vector<std::string> arguments = {"verify", "-j", "4"};
  std::string expected;
  for (const auto& file : files) {
    arguments.push_back(fixture(file.name));
    expected += fixture(file.name) + ": ok, " + file.records + " records\n";
  }
  const ToolRun run = run_dbc(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

// One sound file comes first and the damaged ones follow, so the test also shows that a bad file
// neither stops the run nor loses the lines of its neighbours. Any bad file among them is enough
// for status 1.
TEST(Verify, EachBadFileGetsItsReasonAmongGoodOnes) {
  const TempDir dir;
  const std::vector<DamagedFile> damaged = damaged_files();
  std::vector<std::string> arguments = {"verify", "-j", "3", fixture("LTANSE16.dbc")};
  for (const DamagedFile& file : damaged) {
    write_file(dir.file(file.name), file.bytes);
    arguments.push_back(dir.file(file.name));
  }
  const ToolRun run = run_dbc(arguments);
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> lines;
  // Splits at newlines; text after the last newline would not be counted as a line.
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(run.out.substr(at, end - at));
  }
  // The loop below indexes lines up to damaged.size(), so a wrong count has to end the test here.
  ASSERT_EQ(lines.size(), damaged.size() + 1) << run.out;
  EXPECT_EQ(lines[0], fixture("LTANSE16.dbc") + ": ok, 2 records");
  // The sound file holds lines[0], so damaged file i is reported in lines[i + 1].
  for (size_t i = 0; i < damaged.size(); i++) {
    const std::string start = dir.file(damaged[i].name) + ": ";
    EXPECT_EQ(lines[i + 1].rfind(start, 0), 0u) << lines[i + 1];
    EXPECT_NE(lines[i + 1].find(damaged[i].said), std::string::npos) << lines[i + 1];
  }
}

// These files are accepted with status 0, but the line must add what limits the verdict: a stored
// CRC-32 of 0 counts as none, a plain table has no place for one, and text mode damage was undone
// before checking.
TEST(Verify, SaysWhatWasNotChecked) {
  const TempDir dir;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* line;
  } cases[] = {
      {"no-crc.dbc", with_stored_crc(dbc_of(small_table(5)), 0),
       ": ok, 5 records (it stores no CRC-32 to check the table against)"},
      {"plain.dbc", small_table(5).build(), ": ok, 5 records (a plain DBF table, which stores no CRC-32)"},
      {"download.dbc", as_text_mode_download(file_bytes(fixture("DOAC2019.dbc"))),
       ": ok, 4098 records, once the damage of a download in text mode is undone"},
  };
  for (const auto& c : cases) {
    write_file(dir.file(c.name), c.bytes);
    const ToolRun run = run_dbc({"verify", dir.file(c.name)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dir.file(c.name) + c.line + "\n");
  }
}

TEST(Verify, ReadsStandardInput) {
  // The argument "-" selects standard input, and the report then uses "standard input" where a
  // file name would stand.
  const ToolRun good = run_dbc({"verify", "-"}, fixture("LEIVMA16.dbc"));
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "standard input: ok, 1031 records\n");
  const TempDir dir;
  // The checksum 1 also shows the padding: it must be printed as eight hex digits, 00000001.
  write_file(dir.file("wrong.dbc"), with_stored_crc(file_bytes(fixture("LEIVMA16.dbc")), 1));
  const ToolRun bad = run_dbc({"verify", "-"}, dir.file("wrong.dbc"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("standard input: is damaged: its stored CRC-32 is 00000001"), std::string::npos)
      << bad.out;
}

}  // namespace
}  // namespace quarnelo_test
