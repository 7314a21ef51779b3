// The bounded cache of a column's values.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "read/text_cache.h"

namespace quarnelo {
namespace {

TextValue text(const std::string& s) {
  return TextValue{reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size())};
}

TEST(TextCache, FindsWhatWasPutUnderTheSameBytes) {
  TextCache<int> cache;
  const std::string a = "3550308", b = "3550309", ab = "35503";
  EXPECT_EQ(cache.find(text(a)), nullptr);
  ASSERT_GE(cache.put(text(a), 1), 0);
  ASSERT_NE(cache.find(text(a)), nullptr);
  EXPECT_EQ(*cache.find(text(a)), 1);
  EXPECT_EQ(cache.find(text(b)), nullptr);
  EXPECT_EQ(cache.find(text(ab)), nullptr);
  cache.clear();
  EXPECT_EQ(cache.find(text(a)), nullptr);
}

TEST(TextCache, LetsACollidingValueTakeTheSlot) {
  TextCache<int> cache;
  std::map<int64_t, std::string> by_slot;
  std::string first, second;
  for (int i = 0; first.empty(); i++) {
    const std::string key = "K" + std::to_string(i);
    const int64_t slot = cache.put(text(key), i);
    auto found = by_slot.find(slot);
    if (found != by_slot.end()) {
      first = found->second;
      second = key;
    }
    by_slot[slot] = key;
  }
  cache.clear();
  cache.put(text(first), 1);
  cache.put(text(second), 2);
  EXPECT_EQ(cache.find(text(first)), nullptr);
  ASSERT_NE(cache.find(text(second)), nullptr);
  EXPECT_EQ(*cache.find(text(second)), 2);
}

TEST(TextCache, KeepsNoValueLongerThanItsKeys) {
  TextCache<int> cache;
  const std::string longest(TEXT_CACHE_KEY_SIZE, 'x'), too_long(TEXT_CACHE_KEY_SIZE + 1, 'x');
  EXPECT_GE(cache.put(text(longest), 1), 0);
  EXPECT_NE(cache.find(text(longest)), nullptr);
  EXPECT_EQ(cache.put(text(too_long), 2), -1);
  EXPECT_EQ(cache.find(text(too_long)), nullptr);
}

}  // namespace
}  // namespace quarnelo
