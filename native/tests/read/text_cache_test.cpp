// The bounded cache of a column's values.
#include <gtest/gtest.h>

#include <map>
#include <utility>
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

// Two keys of one length that fall in the same slot, made from `key`.
std::pair<std::string, std::string> colliding_keys(std::string (*key)(int)) {
  TextCache<int> probe;
  std::map<int64_t, std::string> by_slot;
  for (int i = 0;; i++) {
    const std::string k = key(i);
    const int64_t slot = probe.put(text(k), i);
    auto found = by_slot.find(slot);
    if (found != by_slot.end()) return {found->second, k};
    by_slot[slot] = k;
  }
}

TEST(TextCache, LetsACollidingValueTakeTheSlot) {
  // Short keys, and long keys alike in their first and last 8 bytes.
  const auto short_key = [](int i) { return "K" + std::to_string(100000 + i); };
  const auto long_key = [](int i) { return "CLINICA " + std::to_string(100000 + i) + " GERAL SA"; };
  for (const auto& pair : {colliding_keys(short_key), colliding_keys(long_key)}) {
    TextCache<int> cache;
    cache.put(text(pair.first), 1);
    EXPECT_EQ(cache.find(text(pair.second)), nullptr) << pair.first << " / " << pair.second;
    cache.put(text(pair.second), 2);
    EXPECT_EQ(cache.find(text(pair.first)), nullptr) << pair.first;
    ASSERT_NE(cache.find(text(pair.second)), nullptr) << pair.second;
    EXPECT_EQ(*cache.find(text(pair.second)), 2);
  }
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
