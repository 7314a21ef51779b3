// dbc compress: the tables of the real files compressed and decompressed
// give the table back with the publisher's CRC-32; files that are no whole
// table are refused, and fail alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "convert/dbc2dbf.h"
#include "dbf/dbf_header.h"
#include "dbf_samples.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_samples.h"

namespace quarnelo_test {
namespace {

// Each test makes its own temporary folder, lets run_dbc compress tables there, and judges a
// result by turning it back into a table and comparing bytes. table_of serves both ends of this
// round trip: it makes the plain table from a published file and later restores the table from the
// tool's own .dbc. The compressed bytes are not compared with the published ones, since two
// compressors may pack the same records differently. Inputs that must be refused are run together
// with a sound one, so that the exit status, the messages and the files left can be checked in a
// single run.
const std::vector<std::string> kRealFiles = {"DNAC2005.DBC", "DOAC2019.dbc", "LEIVAC15.dbc",
                                             "LEIVMA16.dbc", "LTANSE16.dbc"};

// The table of a .dbc file, as the package's converter writes it.
std::vector<uint8_t> table_of(const std::string& dbc, const std::string& dbf) {
  // dbc2dbf takes the address of a char* for each path, which c_str() cannot give directly. The
  // strings belong to the caller and outlive the call.
  char* input = const_cast<char*>(dbc.c_str());
  char* output = const_cast<char*>(dbf.c_str());
  int status = -1;
  char* message = nullptr;
  // The same path is reused, as back.dbf is for every table in a loop, so an earlier result is
  // removed first and cannot be taken for this one.
  unlink(dbf.c_str());
  dbc2dbf(&input, &output, &status, &message);
  EXPECT_EQ(status, DBC2DBF_OK) << dbc << ": " << message;
  return file_bytes(dbf);
}

// The CRC-32 is the four little-endian bytes right after the header, so the header's own size
// field is its offset: with a header of 321 bytes it lies in bytes 321 to 324. The buffer must
// reach past them.
uint32_t stored_crc(const std::vector<uint8_t>& dbc) {
  return quarnelo::read_le32(dbc.data() + quarnelo::header_size_field(dbc.data()));
}

// Cuts four characters whatever they are, so "DNAC2005.DBC" and "DOAC2019.dbc" both lose their
// ending.
std::string stem(const std::string& name) { return name.substr(0, name.size() - 4); }

TEST(Compress, RealTablesComeBackWithThePublishersCrc) {
  for (const bool best : {false, true}) {
    const TempDir tables;
    const TempDir out;
    std::vector<std::string> arguments = {"compress", "-j", "3", "-d", out.path()};
    if (best) arguments.push_back("--best");
    for (const std::string& name : kRealFiles) {
      table_of(fixture(name), tables.file(stem(name) + ".dbf"));
      arguments.push_back(tables.file(stem(name) + ".dbf"));
    }
    const ToolRun run = run_dbc(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const std::string& name : kRealFiles) {
      const std::vector<uint8_t> ours = file_bytes(out.file(stem(name) + ".dbc"));
      ASSERT_GT(ours.size(), 10u) << name;
      const std::vector<uint8_t> published = file_bytes(fixture(name));
      // The CRC is taken over the header and the uncompressed records, so it must agree even where
      // the compressed streams differ.
      EXPECT_EQ(stored_crc(ours), stored_crc(published)) << name;
      EXPECT_LE(ours.size(), published.size()) << name;
      // Equal CRCs compare just two stored numbers; restoring the table shows that the stream
      // really holds its records.
      EXPECT_EQ(table_of(out.file(stem(name) + ".dbc"), out.file("back.dbf")),
                file_bytes(tables.file(stem(name) + ".dbf")))
          << name << (best ? " (best)" : "");
    }
    EXPECT_TRUE(scratch_left_in(out.path()).empty());
  }
}

TEST(Compress, ToStandardOutputAndBesideTheInput) {
  const TempDir dir;
  const std::vector<uint8_t> table = table_of(fixture("LEIVMA16.dbc"), dir.file("cases.dbf"));
  const ToolRun piped = run_dbc({"compress", dir.file("cases.dbf"), "-o", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  write_file(dir.file("piped.dbc"), std::vector<uint8_t>(piped.out.begin(), piped.out.end()));
  EXPECT_EQ(table_of(dir.file("piped.dbc"), dir.file("back.dbf")), table);

  const ToolRun beside = run_dbc({"compress", dir.file("cases.dbf")});
  EXPECT_EQ(beside.status, 0) << beside.err;
  // The output must not depend on where it goes, so both routes have to give identical bytes.
  EXPECT_EQ(file_bytes(dir.file("cases.dbc")), file_bytes(dir.file("piped.dbc")));
}

TEST(Compress, WhatIsNoWholeTableFailsAlone) {
  const TempDir dir;
  write_file(dir.file("good.dbf"), small_table(30).build());
  write_file(dir.file("compressed.dbf"), dbc_of(small_table(30)));
  const std::string page = "<html><body>Not Found</body></html>";
  write_file(dir.file("page.dbf"), std::vector<uint8_t>(page.begin(), page.end()));
  // This table is sound; what fails is its output, because taken.dbc exists. That is why the
  // expected message names the .dbc and not the .dbf.
  write_file(dir.file("taken.dbf"), small_table(3).build());
  write_file(dir.file("taken.dbc"), {'o', 'l', 'd'});
  const ToolRun run = run_dbc({"compress", "-j", "2", dir.file("compressed.dbf"), dir.file("good.dbf"),
                               dir.file("page.dbf"), dir.file("taken.dbf")});
  EXPECT_EQ(run.status, 1);
  const struct {
    std::string start;
    const char* said;
  } failures[] = {
      {"dbc: " + dir.file("compressed.dbf") + ": ", "is not a whole DBF table: its header declares"},
      {"dbc: " + dir.file("page.dbf") + ": ", "is an HTML page"},
      {"dbc: " + dir.file("taken.dbc") + ": ", "already exists; use -f to replace it"},
  };
  // Two jobs may report in either order, so each message is looked up by the path that starts its
  // line.
  for (const auto& failure : failures) {
    EXPECT_NE(line_starting(run.err, failure.start).find(failure.said), std::string::npos) << run.err;
  }
  EXPECT_FALSE(file_exists(dir.file("compressed.dbc")));
  EXPECT_FALSE(file_exists(dir.file("page.dbc")));
  EXPECT_EQ(file_bytes(dir.file("taken.dbc")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(table_of(dir.file("good.dbc"), dir.file("back.dbf")), small_table(30).build());
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());

  // -f allows an existing file to be replaced, but not the input that is being read.
  const ToolRun same = run_dbc({"compress", "-f", dir.file("good.dbf"), "-o", dir.file("good.dbf")});
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.err.find("is the input file itself"), std::string::npos) << same.err;
  const ToolRun piped = run_dbc({"compress", "-"}, dir.file("good.dbf"));
  EXPECT_EQ(piped.status, 2);
  EXPECT_NE(piped.err.find("needs files, not standard input"), std::string::npos) << piped.err;
}

}  // namespace
}  // namespace quarnelo_test
