// Files and memory as sources: their sizes, their reads, their errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "read/byte_source.h"
#include "temp_dir.h"

namespace quarnelo {
namespace {

// Each byte holds its own index & 0xFF, so a value that was read shows its place in the file:
// after the 100 skipped bytes the source must begin at byte 100 and count 1000 - 100 = 900 left.
TEST(FileSource, KnowsTheBytesLeftInARegularFile) {
  quarnelo_test::TempDir dir;
  const std::string path = dir.path() + "/t.bin";
  std::FILE* w = std::fopen(path.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 1000; i++) std::fputc(i & 0xFF, w);
  std::fclose(w);

  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t skip[100];
  ASSERT_EQ(std::fread(skip, 1, 100, f), 100u);
  FileSource source(f);
  EXPECT_EQ(source.size(), 900u);
  std::vector<uint8_t> buffer(2000);
  EXPECT_EQ(source.read(buffer.data(), 10), 10u);
  EXPECT_EQ(buffer[0], 100);
  // 900 - 10 = 890 bytes are left for a buffer of 2000, so the read comes back short. The 0 that
  // follows means the end only because error() is still 0.
  EXPECT_EQ(source.read(buffer.data(), buffer.size()), 890u);
  EXPECT_EQ(source.read(buffer.data(), buffer.size()), 0u);
  EXPECT_EQ(source.error(), 0);
  std::fclose(f);
}

TEST(FileSource, HasNoSizeForAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  // With the writing end left open, the second read below would wait for more bytes instead of
  // finding the end.
  close(fds[1]);
  std::FILE* f = fdopen(fds[0], "rb");
  ASSERT_NE(f, nullptr);
  FileSource source(f);
  EXPECT_EQ(source.size(), UNKNOWN_SIZE);
  uint8_t buffer[8];
  EXPECT_EQ(source.read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(source.read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(source.error(), 0);
  std::fclose(f);
}

TEST(FileSource, ReportsTheErrorOfAFailedRead) {
  quarnelo_test::TempDir dir;
  std::FILE* f = std::fopen(dir.path().c_str(), "rb");  // a folder: reads fail
  ASSERT_NE(f, nullptr);
  FileSource source(f);
  EXPECT_EQ(source.size(), UNKNOWN_SIZE);
  uint8_t buffer[8];
  EXPECT_EQ(source.read(buffer, sizeof buffer), 0u);
  // A failed read returns 0 just as the end does, so only error() tells the two apart.
  EXPECT_EQ(source.error(), EISDIR);
  std::fclose(f);
}

TEST(MemorySource, GivesItsBytesInOrder) {
  const uint8_t data[] = {1, 2, 3, 4, 5};
  MemorySource source(data, 5);
  EXPECT_EQ(source.size(), 5u);
  uint8_t buffer[4];
  ASSERT_EQ(source.read(buffer, 3), 3u);
  EXPECT_EQ(buffer[2], 3);
  // Four bytes are asked for and two are left, so 4 and 5 land in buffer[0] and buffer[1].
  ASSERT_EQ(source.read(buffer, 4), 2u);
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(source.read(buffer, 4), 0u);
}

}  // namespace
}  // namespace quarnelo
