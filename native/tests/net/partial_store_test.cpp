// The partial area of a destination: private, never a planted name, and
// partial files named so that a file changed on the server starts afresh.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "net/partial_store.h"
#include "temp_dir.h"

namespace quarnelo {
namespace {

using quarnelo_test::TempDir;

// The second call finds the folder that the first one made and must succeed with the same path,
// not fail because the name is taken.
TEST(PartialStoreTest, MakesAPrivateFolderAndFindsItAgain) {
  const TempDir dir;
  std::string area;
  ASSERT_EQ(open_partial_area(dir.path(), &area), 0);
  EXPECT_EQ(area, dir.path() + "/.quarnelo-partial");
  struct stat info;
  // lstat does not follow links, so a symbolic link to a folder would fail the check below.
  ASSERT_EQ(lstat(area.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Opens the folder to others, so the next call has a mode to repair and not merely a folder to
  // find.
  chmod(area.c_str(), 0755);
  std::string again;
  ASSERT_EQ(open_partial_area(dir.path(), &again), 0);
  EXPECT_EQ(again, area);
  ASSERT_EQ(lstat(area.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);  // closed to others again
}

// In "a" the name is taken by a plain file, in "b" by a link to a real folder. Following that link
// would find a usable folder outside the destination, so it too must give EEXIST. A missing
// destination is not created: the call gives ENOENT.
TEST(PartialStoreTest, RefusesANameThatIsNoFolderOfItsOwn) {
  const TempDir dir;
  const TempDir elsewhere;
  std::filesystem::create_directory(dir.file("a"));
  std::ofstream(dir.file("a/.quarnelo-partial")) << "a file";
  std::filesystem::create_directory(dir.file("b"));
  std::filesystem::create_directory_symlink(elsewhere.path(), dir.file("b/.quarnelo-partial"));
  std::string area;
  EXPECT_EQ(open_partial_area(dir.file("a"), &area), EEXIST);
  EXPECT_EQ(open_partial_area(dir.file("b"), &area), EEXIST);
  EXPECT_EQ(open_partial_area(dir.file("missing"), &area), ENOENT);
}

// Equal inputs must give an equal path, or a later run could not find the partial file it left. A
// change of one byte in the size, of one second in the time, or of the URL must each give another
// name.
TEST(PartialStoreTest, NamesStandForTheURLAndTheIdentity) {
  const std::string url = "ftp://h/SIHSUS/RDAC2301.dbc";
  const std::string first = partial_path("/d", "RDAC2301.dbc", url, 64413, 1675252800);
  EXPECT_EQ(first, partial_path("/d", "RDAC2301.dbc", url, 64413, 1675252800));
  EXPECT_EQ(first.rfind("/d/RDAC2301.dbc.", 0), 0u) << first;
  EXPECT_NE(first, partial_path("/d", "RDAC2301.dbc", url, 64414, 1675252800));
  EXPECT_NE(first, partial_path("/d", "RDAC2301.dbc", url, 64413, 1675252801));
  EXPECT_NE(first, partial_path("/d", "RDAC2301.dbc", url + "x", 64413, 1675252800));
}

// The function gets just the folder and the current path, so the names themselves must show which
// partials share a URL. other_url has the same file name, size and time as old_one and differs in
// the URL alone, yet it must stay.
TEST(PartialStoreTest, RemovesOnlyTheOlderPartialsOfTheSameURL) {
  const TempDir dir;
  std::string area;
  ASSERT_EQ(open_partial_area(dir.path(), &area), 0);
  const std::string url = "ftp://h/RDAC2301.dbc";
  const std::string old_one = partial_path(area, "RDAC2301.dbc", url, 10, 1);
  const std::string other_url = partial_path(area, "RDAC2301.dbc", url + "?mirror", 10, 1);
  const std::string current = partial_path(area, "RDAC2301.dbc", url, 20, 2);
  // Each stream is a temporary that closes at the end of its statement, so the three files exist
  // before the removal starts.
  for (const std::string& path : {old_one, other_url, current}) std::ofstream(path) << "x";
  remove_stale_partials(area, current);
  EXPECT_FALSE(std::filesystem::exists(old_one));
  EXPECT_TRUE(std::filesystem::exists(other_url));
  EXPECT_TRUE(std::filesystem::exists(current));
}

TEST(PartialStoreTest, SetsAndReadsTimes) {
  const TempDir dir;
  const std::string path = dir.file("f");
  // The stream is closed at the end of this statement. If it were still open, its buffered bytes
  // could be written after set_modified and move the time to the present.
  std::ofstream(path) << "12345";
  ASSERT_EQ(set_modified(path, 1675252800), 0);
  uint64_t size = 0;
  int64_t modified = 0;
  ASSERT_TRUE(regular_file_stat(path, &size, &modified));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(modified, 1675252800);
  // A folder exists and has a time of its own, but it is refused just like a name that does not
  // exist.
  EXPECT_FALSE(regular_file_stat(dir.path(), &size, &modified));
  EXPECT_FALSE(regular_file_stat(dir.file("none"), &size, &modified));
}

}  // namespace
}  // namespace quarnelo
