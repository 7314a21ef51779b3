// The files the converter opens: an output path that names the input itself,
// an input that cannot be positioned, and conversions one after another,
// which share the converter's input buffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dbc2dbf_call.h"
#include "dbf_samples.h"
#include "temp_dir.h"

namespace quarnelo_test {
namespace {

// The output path naming the input file

TEST(Dbc2dbfFiles, OutputNamingTheInputLeavesItUntouched) {
  TempDir dir;
  const std::string d = dir.file("d");
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  const std::string input = d + "/in.dbc";
  const Bytes table = dbf_like_table(20000, 11);
  const Bytes dbc = make_dbc(table, 0, 6);
  write_file(input, dbc);
  ASSERT_EQ(link(input.c_str(), (d + "/hard.dbf").c_str()), 0);
  ASSERT_EQ(symlink("in.dbc", (d + "/sym.dbf").c_str()), 0);
  ASSERT_EQ(symlink("sym.dbf", (d + "/sym2.dbf").c_str()), 0);
  ASSERT_EQ(symlink("d", dir.file("e").c_str()), 0);

  struct Spelling {
    std::string input, output;
  };
  const Spelling spellings[] = {
      {input, input},
      {input, d + "/./in.dbc"},
      {input, d + "/../d/in.dbc"},
      {input, d + "//in.dbc"},
      {input, d + "/hard.dbf"},
      {input, d + "/sym.dbf"},
      {input, d + "/sym2.dbf"},
      {input, dir.file("e/in.dbc")},
      {d + "/sym.dbf", input},
      {d + "/hard.dbf", d + "/sym2.dbf"},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.input + " -> " + s.output);
    const Outcome outcome = convert(s.input, s.output);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, kCannotOpenOutput);
    EXPECT_EQ(difference(read_file(input), dbc), "") << "input changed";
  }

  // A different file with the same contents is another file.
  const std::string copy = d + "/copy.dbf";
  write_file(copy, dbc);
  const Outcome outcome = convert(input, copy);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.message, kSuccess);
  EXPECT_EQ(difference(read_file(copy), table), "");
  EXPECT_EQ(difference(read_file(input), dbc), "");
}

// An input that cannot be positioned

// A named pipe opens but cannot seek: the seek to the size field fails after
// the output has been opened, so the output exists and is empty.
TEST(Dbc2dbfFiles, InputThatCannotSeek) {
  TempDir dir;
  const std::string fifo = dir.file("in.dbc");
  const std::string output = dir.file("out.dbf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Bytes dbc = make_dbc(dbf_like_table(2000, 12), 0, 6);

  // The writer's open waits for the converter's; the converter may close its
  // end before the bytes go in, which must not kill the test.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  const int fds_before = open_fd_count();
  std::thread writer([&fifo, &dbc] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    ssize_t ignored = write(fd, dbc.data(), dbc.size());
    (void)ignored;
    close(fd);
  });
  const Outcome outcome = convert(fifo, output, false);
  writer.join();
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(open_fd_count(), fds_before) << "a stream was left open";

  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.message, kCannotSeekHeaderSize);
  ASSERT_TRUE(exists(output));
  EXPECT_TRUE(read_file(output).empty());
}

// Conversions one after another share the input buffer

TEST(Dbc2dbfFiles, ConversionsInARow) {
  TempDir dir;
  const Bytes large = dbf_like_table(300000, 13);
  const Bytes small = dbf_like_table(1500, 14);
  const Bytes large_dbc = make_dbc(large, 1, 6);
  const Bytes small_dbc = make_dbc(small, 0, 4);
  const Bytes cut_dbc(large_dbc.begin(), large_dbc.begin() + static_cast<std::ptrdiff_t>(large_dbc.size() / 2));
  write_file(dir.file("large.dbc"), large_dbc);
  write_file(dir.file("small.dbc"), small_dbc);
  write_file(dir.file("cut.dbc"), cut_dbc);

  struct Step {
    const char* input;
    int status;
    const Bytes* expected;  // null: not compared
  };
  const Step steps[] = {{"large.dbc", 0, &large}, {"small.dbc", 0, &small},
                        {"cut.dbc", 8, nullptr},  {"small.dbc", 0, &small},
                        {"large.dbc", 0, &large}, {"large.dbc", 0, &large}};
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(i) + ": " + step.input);
    const std::string output = dir.file("out" + std::to_string(i++) + ".dbf");
    const Outcome outcome = convert(dir.file(step.input), output);
    EXPECT_EQ(outcome.status, step.status);
    if (step.expected != nullptr) {
      EXPECT_EQ(difference(read_file(output), *step.expected), "");
    }
  }
}

}  // namespace
}  // namespace quarnelo_test
