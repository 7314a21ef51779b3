// The mark of a text-mode download, and its undoing across any cut of the
// bytes into blocks and reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_samples.h"
#include "read/text_mode.h"
#include "table_harness.h"

namespace quarnelo {
namespace {

using quarnelo_test::ChunkSource;

// Feeds one scan in pieces, so that a carriage return ending one piece and the line feed opening
// the next must still count as a pair. Empty input makes no feed() call, and the answer is that of
// a fresh scan.
bool scan_in_blocks(const std::string& bytes, size_t block) {
  TextModeScan scan;
  for (size_t at = 0; at < bytes.size(); at += block) {
    scan.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
              std::min(block, bytes.size() - at));
  }
  return scan.shows_damage();
}

// Without a line feed there is no damage, whatever carriage returns the text holds, and a single
// bare line feed clears it: in "\r\n\n" the second line feed follows another line feed, so the
// answer is false.
TEST(TextModeScan, SeesDamageOnlyWhenEveryLineFeedFollowsACarriageReturn) {
  const struct {
    std::string bytes;
    bool damage;
  } cases[] = {{"", false},          {"abc", false},        {"a\r\nb", true},
               {"a\nb", false},      {"\r\n\r\n", true},    {"\r\n\n", false},
               {"\n", false},        {"\r", false},         {"x\r\r\nx", true},
               {"\r\nx\nx\r\n", false}};
  for (const auto& c : cases) {
    // The bound of size + 1 lets the empty text run once, with a block of 1.
    for (size_t block = 1; block <= c.bytes.size() + 1; block++) {
      EXPECT_EQ(scan_in_blocks(c.bytes, block), c.damage) << c.bytes << " in blocks of " << block;
    }
  }
}

std::vector<uint8_t> undo_all(const std::vector<uint8_t>& bytes, size_t block, size_t read_size) {
  ChunkSource inner(bytes, block);
  TextModeUndo undo(&inner);
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(read_size);
  while (true) {
    const size_t n = undo.read(buffer.data(), buffer.size());
    if (n == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  EXPECT_EQ(undo.read(buffer.data(), buffer.size()), 0u) << "the end stays the end";
  return out;
}

// Just the one carriage return right before a line feed goes, so "\r\r\n" keeps its first. The
// byte after decides, so a carriage return that ends a block stays open until the next byte or the
// end is seen; at the end it is kept.
TEST(TextModeUndo, DropsEveryCarriageReturnBeforeALineFeed) {
  const struct {
    std::string damaged;
    std::string original;
  } cases[] = {{"", ""},
               {"\r\n", "\n"},
               {"\r\r\n", "\r\n"},
               {"\r", "\r"},
               {"a\r", "a\r"},
               {"\r\r", "\r\r"},
               {"\ra", "\ra"},
               {"\n\r\n\r", "\n\n\r"},
               {"ab\r\ncd\r\r\r\nef\r", "ab\ncd\r\r\nef\r"},
               {"\r\r\r\r\n\n", "\r\r\r\n\n"}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> damaged(c.damaged.begin(), c.damaged.end());
    const std::vector<uint8_t> original(c.original.begin(), c.original.end());
    for (size_t block = 1; block <= damaged.size() + 1; block++) {
      for (size_t read_size = 1; read_size <= damaged.size() + 2; read_size++) {
        EXPECT_EQ(undo_all(damaged, block, read_size), original)
            << c.original << " blocks " << block << " reads " << read_size;
      }
    }
  }
}

TEST(TextModeUndo, GivesBackAnyBytesDamaged) {
  std::vector<uint8_t> original(5000);
  uint32_t x = 3;
  for (uint8_t& b : original) {
    x = x * 1103515245u + 12345u;
    const uint32_t pick = (x >> 16) % 8;
    // Two picks in eight force a carriage return or a line feed, so that the two meet often; the
    // fixed start of x gives the same bytes on each run.
    b = pick == 0 ? 0x0D : pick == 1 ? 0x0A : static_cast<uint8_t>(x >> 24);
  }
  const std::vector<uint8_t> damaged = quarnelo_test::as_text_mode_download(original);
  for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}, SIZE_MAX}) {
    for (size_t read_size : {size_t{1}, size_t{2}, size_t{7}, size_t{65536}}) {
      EXPECT_EQ(undo_all(damaged, block, read_size), original) << block << " " << read_size;
    }
  }
}

// The 10 bytes before the failure are delivered first. The next read returns 0 just as at a normal
// end, so a caller has to ask error() to tell the two apart.
TEST(TextModeUndo, PassesOnTheInnerError) {
  ChunkSource inner(std::vector<uint8_t>(100, 'a'));
  inner.fail_after(10, EIO);
  TextModeUndo undo(&inner);
  uint8_t buffer[64];
  EXPECT_EQ(undo.read(buffer, sizeof buffer), 10u);
  EXPECT_EQ(undo.read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(undo.error(), EIO);
  EXPECT_EQ(undo.size(), UNKNOWN_SIZE);
}

}  // namespace
}  // namespace quarnelo
