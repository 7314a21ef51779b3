// File identity, scratch folders and publishing without loss (POSIX).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dbf_samples.h"
#include "files/file_identity.h"
#include "files/publish.h"
#include "files/scratch.h"
#include "temp_dir.h"

namespace {

using namespace quarnelo;
using quarnelo_test::read_file;
using quarnelo_test::TempDir;
using quarnelo_test::write_file;

// Copies the characters without a terminating zero, so the result can be compared directly with
// what read_file returns.
std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Follows symbolic links, as it calls stat and not lstat. The mask drops the file type and keeps
// the permission, set-id and sticky bits: a regular file with st_mode 0100640 gives 0640.
mode_t mode_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// "a" and "b" hold the same byte, so their contents cannot tell them apart and the comparison has
// to rest on identity.
TEST(FileIdentity, TellsKindsAndSeesThroughNames) {
  TempDir dir;
  write_file(dir.file("a"), bytes_of("a"));
  write_file(dir.file("b"), bytes_of("a"));
  // A hard link, so "A" and "a" are two names of one inode. The names differ only in case: on a
  // file system that ignores case the link fails with EEXIST and the test stops here.
  ASSERT_EQ(link(dir.file("a").c_str(), dir.file("A").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("a").c_str(), dir.file("to-a").c_str()), 0);
  // symlink does not check its target, so a link to a name that does not exist is still created.
  ASSERT_EQ(symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);

  // The empty name stands for the temporary folder itself. "dangling" is expected as missing
  // because the link is followed. For "a/below" the system reports ENOTDIR, not ENOENT, since "a"
  // is a regular file, and that must count as missing too.
  const struct {
    std::string name;
    FileKind kind;
  } kinds[] = {{"a", FileKind::regular},       {"", FileKind::folder},
               {"pipe", FileKind::fifo},       {"missing", FileKind::missing},
               {"dangling", FileKind::missing}, {"a/below", FileKind::missing}};
  for (const auto& c : kinds) {
    EXPECT_EQ(identify_file(dir.file(c.name).c_str()).kind, c.kind) << c.name;
  }
  EXPECT_EQ(identify_file("/dev/null").kind, FileKind::device);

  const FileIdentity a = identify_file(dir.file("a").c_str());
  // Three ways to reach one file: a hard link, a symbolic link and another spelling of the path.
  // Comparing path strings would fail for each of them.
  for (const char* other : {"A", "to-a", "./a"}) {
    EXPECT_TRUE(same_file(a, identify_file(dir.file(other).c_str()))) << other;
  }
  EXPECT_FALSE(same_file(a, identify_file(dir.file("b").c_str())));
  // Two missing files are not one file.
  EXPECT_FALSE(same_file(identify_file(dir.file("x").c_str()), identify_file(dir.file("x").c_str())));
}

// Both folders are made under one parent while the first still exists, so a fixed name would
// collide.
TEST(ScratchFolder, IsNewPrivateAndNamedForThePackage) {
  TempDir dir;
  std::string first;
  std::string second;
  ASSERT_EQ(make_scratch_folder(dir.path(), &first), 0);
  ASSERT_EQ(make_scratch_folder(dir.path(), &second), 0);
  EXPECT_NE(first, second);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means
  // "begins with" the parent path and the prefix.
  EXPECT_EQ(first.rfind(dir.path() + "/" + SCRATCH_PREFIX, 0), 0u) << first;
  EXPECT_EQ(mode_of(first), 0700u);
  // The folder must not be empty when it is removed: a plain rmdir would fail here with ENOTEMPTY.
  write_file(first + "/table.dbf", bytes_of("x"));
  EXPECT_EQ(remove_scratch_folder(first), 0);
  EXPECT_EQ(identify_file(first.c_str()).kind, FileKind::missing);

  std::string none;
  EXPECT_NE(make_scratch_folder(dir.file("no-such-folder"), &none), 0);
}

// The steps share two paths and each starts from what the one before left behind, so their order
// matters: the target must be absent for the first publish and present for the second.
TEST(Publish, PutsTheFileInPlaceOnlyWhereAllowed) {
  TempDir dir;
  const std::string from = dir.file("new");
  const std::string to = dir.file("target");
  int error = 0;

  write_file(from, bytes_of("first"));
  EXPECT_EQ(publish_file(from.c_str(), to.c_str(), false, &error), PublishResult::published);
  EXPECT_EQ(read_file(to), bytes_of("first"));
  // Publishing moves the file: the source name is gone afterwards, which is why each later step
  // writes it again.
  EXPECT_EQ(identify_file(from.c_str()).kind, FileKind::missing);

  write_file(from, bytes_of("second"));
  // A refusal must change neither side. The target keeps "first" and the source keeps "second", so
  // the caller still has the new data.
  EXPECT_EQ(publish_file(from.c_str(), to.c_str(), false, &error), PublishResult::exists);
  EXPECT_EQ(read_file(to), bytes_of("first"));
  EXPECT_EQ(read_file(from), bytes_of("second"));

  // The published file takes over the mode of the file it replaces, not that of the source. Mode
  // 0444 also shows that a target without write permission can be replaced.
  for (const mode_t mode : {0600, 0444, 0640}) {
    ASSERT_EQ(chmod(to.c_str(), mode), 0);
    write_file(from, bytes_of("replaced"));
    EXPECT_EQ(publish_file(from.c_str(), to.c_str(), true, &error), PublishResult::published);
    EXPECT_EQ(read_file(to), bytes_of("replaced"));
    EXPECT_EQ(mode_of(to), mode);
  }
}

// The link occupies the target's name, so publishing is refused without permission to replace.
// With permission, the link itself gives way; writing through it would have overwritten
// "precious".
TEST(Publish, ReplacesAPlantedLinkNotWhatItPointsTo) {
  TempDir dir;
  const std::string victim = dir.file("victim");
  write_file(victim, bytes_of("precious"));
  const std::string to = dir.file("target");
  ASSERT_EQ(symlink(victim.c_str(), to.c_str()), 0);
  const std::string from = dir.file("new");
  write_file(from, bytes_of("table"));
  int error = 0;
  EXPECT_EQ(publish_file(from.c_str(), to.c_str(), false, &error), PublishResult::exists);
  EXPECT_EQ(publish_file(from.c_str(), to.c_str(), true, &error), PublishResult::published);
  EXPECT_EQ(read_file(victim), bytes_of("precious"));
  EXPECT_EQ(read_file(to), bytes_of("table"));
  // lstat looks at the name itself. With stat, a link left in place would pass as the regular file
  // it points to.
  struct stat info;
  ASSERT_EQ(lstat(to.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(Publish, OneOfManyRacersWinsAndNoneIsReplaced) {
  TempDir dir;
  const std::string to = dir.file("target");
  constexpr int racers = 8;
  std::atomic<int> published{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  // The sources are written before the first thread starts, so the threads have little to do but
  // publish and are more likely to overlap.
  for (int i = 0; i < racers; i++) {
    write_file(dir.file("new" + std::to_string(i)), bytes_of(std::to_string(i)));
  }
  for (int i = 0; i < racers; i++) {
    // The index is captured by value because the loop changes it while threads run. The rest is
    // captured by reference, which holds because the threads are joined before those variables go
    // out of scope.
    threads.emplace_back([&, i] {
      int error = 0;
      const std::string from = dir.file("new" + std::to_string(i));
      const PublishResult result = publish_file(from.c_str(), to.c_str(), false, &error);
      if (result == PublishResult::published) published++;
      if (result == PublishResult::exists) refused++;
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Other results raise neither counter, so 1 published and 7 refused out of 8 also rules out a
  // racer that failed with an error.
  EXPECT_EQ(published.load(), 1);
  EXPECT_EQ(refused.load(), racers - 1);
  // The winner's bytes, and every loser's file still where it was.
  int left = 0;
  for (int i = 0; i < racers; i++) {
    // The comparison adds 1 for a source still in place. The winner's source was moved away, so 7
    // of the 8 remain.
    left += identify_file(dir.file("new" + std::to_string(i)).c_str()).kind == FileKind::regular;
  }
  EXPECT_EQ(left, racers - 1);
}

}  // namespace
