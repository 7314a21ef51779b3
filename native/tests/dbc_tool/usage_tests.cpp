// The program's own words: every command's help, and the version, which is
// the R package's.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tool_runner.h"

namespace quarnelo_test {
namespace {

TEST(Usage, EveryCommandHasItsHelp) {
  for (const char* command : {"decompress", "compress", "verify", "info", "csv", "repair"}) {
    const ToolRun run = run_dbc({command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    // With position 0, rfind tries only the start of the text, which makes this a prefix test.
    EXPECT_EQ(run.out.rfind(std::string("Usage: dbc ") + command + " ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Exit status:"), std::string::npos) << command;
  }
  const ToolRun general = run_dbc({"--help"});
  EXPECT_EQ(general.status, 0);
  // Without arguments the status is 2, and the text that --help prints on standard output must
  // appear on standard error.
  const ToolRun bare = run_dbc({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err, general.out);
}

TEST(Usage, TheVersionIsThePackages) {
  std::ifstream description(std::string(QUARNELO_FIXTURES) + "/../../../../DESCRIPTION");
  std::string version;
  for (std::string line; std::getline(description, line);) {
    // The search starts at 8, the length of "Version:", so "Version: 1.2.3" gives "1.2.3".
    if (line.rfind("Version:", 0) == 0) version = line.substr(line.find_first_not_of(" ", 8));
  }
  // A DESCRIPTION that can't be opened leaves the version empty and stops the test here, before a
  // misleading comparison.
  ASSERT_FALSE(version.empty());
  const ToolRun run = run_dbc({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "dbc (quarnelo) " + version + "\n");
}

}  // namespace
}  // namespace quarnelo_test
