// dbc repair: files damaged by a download in text mode given back byte for
// byte, and refusals that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_samples.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_samples.h"

namespace quarnelo_test {
namespace {

// Damages copies of three fixtures, repairs them in one run with two jobs, and compares each
// result with its fixture byte for byte. The suffix goes before the extension, whose case is kept:
// DNAC2005.DBC becomes DNAC2005-repaired.DBC.
TEST(Repair, GivesBackThePublishedFiles) {
  const TempDir dir;
  const std::vector<std::string> names = {"LEIVMA16.dbc", "DOAC2019.dbc", "DNAC2005.DBC"};
  std::vector<std::string> arguments = {"repair", "-j", "2"};
  for (const std::string& name : names) {
    write_file(dir.file(name), as_text_mode_download(file_bytes(fixture(name))));
    arguments.push_back(dir.file(name));
  }
  const ToolRun run = run_dbc(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes(dir.file("LEIVMA16-repaired.dbc")), file_bytes(fixture("LEIVMA16.dbc")));
  EXPECT_EQ(file_bytes(dir.file("DOAC2019-repaired.dbc")), file_bytes(fixture("DOAC2019.dbc")));
  EXPECT_EQ(file_bytes(dir.file("DNAC2005-repaired.DBC")), file_bytes(fixture("DNAC2005.DBC")));
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());
  // Into a folder, under the inputs' names.
  const TempDir out;
  // With -d the output has no suffix, as the folder already keeps it apart from the input.
  const ToolRun into = run_dbc({"repair", dir.file("LEIVMA16.dbc"), "-d", out.path()});
  EXPECT_EQ(into.status, 0) << into.err;
  EXPECT_EQ(file_bytes(out.file("LEIVMA16.dbc")), file_bytes(fixture("LEIVMA16.dbc")));
}

// Each refused input is prepared so that one condition alone stops the repair, then the folder is
// checked for outputs and leftovers. The last part shows which of the refusals an option lifts.
TEST(Repair, RefusesWhatItCannotRepairAndChangesNothing) {
  const TempDir dir;
  const std::vector<uint8_t> published = file_bytes(fixture("LEIVMA16.dbc"));
  write_file(dir.file("sound.dbc"), published);
  // The stored check value is set to 0 before the damage is applied, so the tool meets a damaged
  // file that has no checksum to prove a repair against.
  write_file(dir.file("no-crc.dbc"), as_text_mode_download(with_stored_crc(published, 0)));
  std::vector<uint8_t> broken = as_text_mode_download(published);
  // Half of the damaged file is gone, so undoing the text mode changes cannot bring back the whole
  // table.
  broken.resize(broken.size() / 2);
  write_file(dir.file("cut.dbc"), broken);
  write_file(dir.file("taken.dbc"), as_text_mode_download(published));
  // Three bytes that no repair would produce, so an overwritten output is easy to tell from one
  // left alone.
  write_file(dir.file("taken-repaired.dbc"), {1, 2, 3});
  // The arguments are file names within the test's folder; the loop adds the command and the
  // folder. Each case is a run of its own, so one refusal cannot hide another.
  const struct {
    std::vector<std::string> arguments;
    const char* said;
  } cases[] = {
      {{"sound.dbc"}, "does not show the damage of a download in text mode"},
      {{"no-crc.dbc"}, "stores no check value (CRC-32), so a repair could not be verified"},
      {{"cut.dbc"}, "undoing the damage of a download in text mode, which the file seems to show, did not help"},
      {{"taken.dbc"}, "already exists; use -f to replace it"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"repair"};
    for (const std::string& a : c.arguments) arguments.push_back(dir.file(a));
    const ToolRun run = run_dbc(arguments);
    EXPECT_EQ(run.status, 1) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_FALSE(file_exists(dir.file("sound-repaired.dbc")));
  EXPECT_FALSE(file_exists(dir.file("no-crc-repaired.dbc")));
  EXPECT_FALSE(file_exists(dir.file("cut-repaired.dbc")));
  // Here the output exists before the run, so its content is compared instead of its absence.
  EXPECT_EQ(file_bytes(dir.file("taken-repaired.dbc")), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());
  // At one's own risk, and with -f.
  EXPECT_EQ(run_dbc({"repair", dir.file("no-crc.dbc"), "--no-verify"}).status, 0);
  // The expected bytes still hold a check value of 0: an unverified repair undoes the damage but
  // does not fill in a checksum.
  EXPECT_EQ(file_bytes(dir.file("no-crc-repaired.dbc")), with_stored_crc(published, 0));
  EXPECT_EQ(run_dbc({"repair", dir.file("taken.dbc"), "-f"}).status, 0);
  EXPECT_EQ(file_bytes(dir.file("taken-repaired.dbc")), published);
  // Refusing standard input gives status 2, unlike the status 1 of the files refused above.
  EXPECT_EQ(run_dbc({"repair", "-"}).status, 2);
}

// The tool advises what the tool can do: its own options and commands,
// never R's functions, whether the command repairs or reads.
TEST(Repair, AdvisesTheToolsOwnRemedies) {
  // Three inputs lead to three kinds of advice: damaged without a check value, cut short but
  // otherwise undamaged, and damaged with its check value intact.
  const TempDir dir;
  const std::vector<uint8_t> published = file_bytes(fixture("LEIVMA16.dbc"));
  write_file(dir.file("no-crc.dbc"), as_text_mode_download(with_stored_crc(published, 0)));
  std::vector<uint8_t> cut = published;
  cut.resize(cut.size() / 2);
  write_file(dir.file("cut.dbc"), cut);
  write_file(dir.file("damaged.dbc"), as_text_mode_download(published));
  // Shared by three cases, as repair, decompress and verify must all give the same advice for the
  // same file. It starts at the colon, leaving out the path, which changes from run to run.
  const std::string unverified =
      ": looks damaged by a download in text mode, but it stores no check value (CRC-32), so a "
      "repair could not be verified; repair it with dbc repair --no-verify at your own risk; "
      "download it again, in binary mode so that the file is not changed on the way\n";
  // The first argument is the command and the second a file name in the test's folder. The last
  // case expects status 0: decompress succeeds on the damaged file and still tells the user about
  // it.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string said;
  } cases[] = {
      {{"repair", "no-crc.dbc"}, 1, unverified},
      {{"decompress", "no-crc.dbc"}, 1, unverified},
      {{"verify", "no-crc.dbc"}, 1, unverified},
      {{"decompress", "cut.dbc"}, 1,
       " bytes), as when a download is cut short; download it again, in binary mode so that the "
       "file is not changed on the way\n"},
      {{"decompress", "damaged.dbc"}, 0,
       "the table matches its CRC-32. Download it in binary mode to avoid this; dbc repair "
       "restores the file\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {c.arguments[0], dir.file(c.arguments[1])};
    const ToolRun run = run_dbc(arguments);
    // Both streams are joined, so the checks hold whichever one carries the message, and the
    // unwanted R names are looked for in all that the tool prints.
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.status, c.status) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("dbc_repair("), std::string::npos) << said;
    EXPECT_EQ(said.find("download.file"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace quarnelo_test
