// dbc parquet: single files and datasets read back by the tests' Parquet
// reader, the skip of unchanged sources, and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dbf_samples.h"
#include "parquet/parquet_reading.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_samples.h"

namespace quarnelo_test {
namespace {

using quarnelo::testing::ReadColumn;
using quarnelo::testing::ReadParquet;
using quarnelo::testing::read_parquet;

const ReadColumn* column_named(const ReadParquet& file, const std::string& name) {
  for (const ReadColumn& column : file.columns) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

// Two months of one state whose tables differ: B is an integer in one and
// a double in the other, C is in the second only.
void write_months(const TempDir& dir) {
  DbfBuilder first;
  first.field("A", 'C', 4).field("B", 'N', 4);
  first.record({"x", "12"}).record({"y", "-3"});
  write_file(dir.file("RDSP2301.dbc"), dbc_of(first));
  DbfBuilder second;
  second.field("B", 'N', 6, 2).field("A", 'C', 4).field("C", 'D', 8);
  second.record({"1.5", "z", "20230201"});
  write_file(dir.file("RDSP2302.dbc"), dbc_of(second));
}

uint64_t inode_of(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_ino) : 0;
}

TEST(Parquet, OneFileHoldsTheTableWithItsSource) {
  const TempDir dir;
  write_months(dir);
  const ToolRun run = run_dbc({"parquet", dir.file("RDSP2301.dbc"), "-o", dir.file("out.parquet")});
  ASSERT_EQ(run.status, 0) << run.err;
  ReadParquet file = read_parquet(dir.file("out.parquet"));
  ASSERT_EQ(file.rows, 2);
  ASSERT_EQ(file.columns.size(), 2u);
  EXPECT_EQ(file.columns[0].values[1].value_or("NA"), "y");
  EXPECT_EQ(file.columns[1].values[1].value_or("NA"), "-3");
  const std::vector<std::string> metadata = quarnelo::testing::metadata_of(&file);
  bool named = false;
  for (const std::string& pair : metadata) named = named || pair == "quarnelo.source=RDSP2301.dbc";
  EXPECT_TRUE(named);
}

// Standard input is copied beside the output first (the job may read it
// again when a column widens: "1e10" makes B a DOUBLE), then written as a
// file is; the copy goes with its private folder, also when the table fails.
TEST(Parquet, StandardInputIsKeptBesideTheOutputThenWritten) {
  const TempDir dir;
  DbfBuilder table;
  table.field("A", 'C', 4).field("B", 'N', 6);
  table.record({"x", "12"}).record({"y", "1e10"});
  write_file(dir.file("in.dbc"), dbc_of(table));
  const ToolRun run = run_dbc({"parquet", "-", "-o", dir.file("out.parquet")}, dir.file("in.dbc"));
  ASSERT_EQ(run.status, 0) << run.err;
  ReadParquet file = read_parquet(dir.file("out.parquet"));
  ASSERT_EQ(file.rows, 2);
  EXPECT_EQ(file.columns[1].values[1].value_or("NA"), "10000000000");
  EXPECT_EQ(file.columns[1].type, 5);  // DOUBLE
  const std::vector<std::string> metadata = quarnelo::testing::metadata_of(&file);
  bool named = false;
  for (const std::string& pair : metadata) named = named || pair == "quarnelo.source=standard-input";
  EXPECT_TRUE(named);
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());

  write_file(dir.file("junk"), std::vector<uint8_t>(100, 'j'));
  const ToolRun bad = run_dbc({"parquet", "-", "-o", dir.file("bad.parquet")}, dir.file("junk"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("standard input"), std::string::npos) << bad.err;
  EXPECT_FALSE(file_exists(dir.file("bad.parquet")));
  EXPECT_TRUE(scratch_left_in(dir.path()).empty());
}

TEST(Parquet, ADatasetHasOneSchemaAndHivePartitions) {
  const TempDir dir;
  write_months(dir);
  const std::string out = dir.file("ds");
  const ToolRun run = run_dbc({"parquet", dir.file("RDSP2301.dbc"), dir.file("RDSP2302.dbc"), "-d",
                               out, "--dataset", "-j", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string paths[] = {out + "/type=RD/uf=SP/year=2023/month=1/RDSP2301.parquet",
                               out + "/type=RD/uf=SP/year=2023/month=2/RDSP2302.parquet"};
  std::vector<int64_t> types;
  for (const std::string& path : paths) {
    ReadParquet file = read_parquet(path);
    ASSERT_EQ(file.columns.size(), 4u) << path;
    const char* names[] = {"A", "B", "C", "source_file"};
    for (size_t j = 0; j < 4; j++) {
      EXPECT_EQ(file.columns[j].name, names[j]);
      types.push_back(file.columns[j].type);
    }
  }
  // The same physical types in both files: B widened to DOUBLE in the first.
  EXPECT_EQ(std::vector<int64_t>(types.begin(), types.begin() + 4),
            std::vector<int64_t>(types.begin() + 4, types.end()));
  ReadParquet first = read_parquet(paths[0]);
  EXPECT_EQ(column_named(first, "B")->values[0].value_or("NA"), "12");
  EXPECT_FALSE(column_named(first, "C")->values[0].has_value());
  EXPECT_EQ(column_named(first, "source_file")->values[1].value_or("NA"), "RDSP2301.dbc");

  // A second run leaves unchanged files as they are; a changed source is
  // written again.
  const uint64_t before[] = {inode_of(paths[0]), inode_of(paths[1])};
  DbfBuilder changed;
  changed.field("A", 'C', 4).field("B", 'N', 4);
  changed.record({"w", "7"});
  write_file(dir.file("RDSP2301.dbc"), dbc_of(changed));
  const ToolRun again = run_dbc({"parquet", dir.file("RDSP2301.dbc"), dir.file("RDSP2302.dbc"),
                                 "-d", out, "--dataset"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(inode_of(paths[0]), before[0]);
  EXPECT_EQ(inode_of(paths[1]), before[1]);
  EXPECT_EQ(read_parquet(paths[0]).rows, 1);
}

// A column of the tables as a partition key: a folder per value, below
// those of the names' keys; the column is in the folder names only.
TEST(Parquet, ADatasetPartitionedByAColumn) {
  const TempDir dir;
  write_months(dir);
  const std::string out = dir.file("ds");
  const ToolRun run = run_dbc({"parquet", dir.file("RDSP2301.dbc"), dir.file("RDSP2302.dbc"), "-d",
                               out, "--dataset", "--partition-by", "month,A"});
  ASSERT_EQ(run.status, 0) << run.err;
  const char* paths[] = {"/month=1/A=x/RDSP2301.parquet", "/month=1/A=y/RDSP2301.parquet",
                         "/month=2/A=z/RDSP2302.parquet"};
  for (const char* path : paths) {
    ReadParquet file = read_parquet(out + path);
    ASSERT_EQ(file.rows, 1) << path;
    ASSERT_EQ(file.columns.size(), 3u) << path;
    EXPECT_EQ(file.columns[0].name, "B");
    EXPECT_EQ(file.columns[2].name, "source_file");
  }
  EXPECT_EQ(read_parquet(out + paths[1]).columns[0].values[0].value_or("NA"), "-3");
  const ToolRun twice = run_dbc({"parquet", dir.file("RDSP2301.dbc"), "-d", out, "--dataset",
                                 "--partition-by", "A,B"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("one column of the tables at most"), std::string::npos) << twice.err;

  // A partition that another file holds refuses the source before any of
  // its partitions is put in place.
  const std::string other = dir.file("other");
  const std::string held = other + "/A=y/RDSP2301.parquet";
  ASSERT_EQ(run_dbc({"parquet", dir.file("RDSP2302.dbc"), "-d", other, "--dataset", "--partition-by", "A"}).status, 0);
  ASSERT_EQ(mkdir((other + "/A=y").c_str(), 0777), 0);
  write_file(held, std::vector<uint8_t>{'k'});
  const ToolRun refused = run_dbc({"parquet", dir.file("RDSP2301.dbc"), "-d", other, "--dataset",
                                   "--partition-by", "A"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("has a partition that already exists"), std::string::npos) << refused.err;
  EXPECT_EQ(read_file(held).size(), 1u);
  EXPECT_FALSE(file_exists(other + "/A=x/RDSP2301.parquet"));
  EXPECT_TRUE(scratch_left_in(other).empty());
}

TEST(Parquet, RefusalsWriteNothing) {
  const TempDir dir;
  write_months(dir);
  DbfBuilder plain;
  plain.field("A", 'C', 2).record({"q"});
  write_file(dir.file("notes.dbc"), dbc_of(plain));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {{"parquet", "-", "--dataset", "-d", dir.file("ds")}, 2, "standard input cannot be one"},
      {{"parquet", "-"}, 2, "not written to standard output"},
      {{"parquet", dir.file("RDSP2301.dbc"), "--partition-by", "uf"}, 2, "--dataset"},
      {{"parquet", dir.file("RDSP2301.dbc"), "--dataset"}, 2, "-d DIR"},
      {{"parquet", dir.file("RDSP2301.dbc"), "--dataset", "-d", dir.file("ds"), "--partition-by", "city"},
       1, "cannot partition by 'city'"},
      {{"parquet", dir.file("RDSP2301.dbc"), dir.file("notes.dbc"), "--dataset", "-d", dir.file("ds")},
       1, "notes.dbc: its name does not give the type"},
      {{"parquet", dir.file("RDSP2301.dbc"), "--dataset", "-d", dir.file("ds"), "--columns", "Z"},
       1, "no input has a column 'Z'"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_dbc(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.said << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_FALSE(file_exists(dir.file("ds")));
  EXPECT_FALSE(file_exists(dir.file("x.parquet")));

  // An existing output is kept unless -f.
  write_file(dir.file("out.parquet"), std::vector<uint8_t>{'k'});
  const ToolRun kept = run_dbc({"parquet", dir.file("RDSP2301.dbc"), "-o", dir.file("out.parquet")});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(read_file(dir.file("out.parquet")).size(), 1u);
  const ToolRun forced =
      run_dbc({"parquet", dir.file("RDSP2301.dbc"), "-o", dir.file("out.parquet"), "-f"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(read_parquet(dir.file("out.parquet")).rows, 2);
}

}  // namespace
}  // namespace quarnelo_test
