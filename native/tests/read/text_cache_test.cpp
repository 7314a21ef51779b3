// The bounded cache of a column's values.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <string>

#include "values/text_cache.h"

namespace quarnelo {
namespace {

// Checks a cache that keeps at most one value in a slot and gives up the old one when another key
// lands there. A put returns the slot it used, or -1 if the key is not cached, and a find returns
// a pointer to the value or null. The keys are views of a std::string's bytes, not copies, so the
// string has to live as long as the view is in use.
TextValue text(const std::string& s) {
  return TextValue{reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size())};
}

// The other keys are near misses: one differs in its last digit and one is the first five bytes of
// the key, so both the bytes and the length must count.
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
  // Serves only to learn slots. They hold for the caches of the test as well, since those are also
  // built with the default size.
  TextCache<int> probe;
  std::map<int64_t, std::string> by_slot;
  // Ends because there are fewer slots than keys. The keys must be short enough to be cached: two
  // refused ones would both give -1 and be taken for a collision.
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
  // Numbers from 100000 keep six digits, so the keys have one length, 23 bytes here, and differ
  // only in the middle.
  const auto long_key = [](int i) { return "CLINICA " + std::to_string(100000 + i) + " GERAL SA"; };
  for (const auto& pair : {colliding_keys(short_key), colliding_keys(long_key)}) {
    TextCache<int> cache;
    cache.put(text(pair.first), 1);
    // The slot is taken and the length agrees, so only a comparison of the whole key can tell that
    // this value is not there.
    EXPECT_EQ(cache.find(text(pair.second)), nullptr) << pair.first << " / " << pair.second;
    cache.put(text(pair.second), 2);
    EXPECT_EQ(cache.find(text(pair.first)), nullptr) << pair.first;
    ASSERT_NE(cache.find(text(pair.second)), nullptr) << pair.second;
    EXPECT_EQ(*cache.find(text(pair.second)), 2);
  }
}

// A key of exactly TEXT_CACHE_KEY_SIZE bytes is kept and one byte more is refused.
TEST(TextCache, KeepsNoValueLongerThanItsKeys) {
  TextCache<int> cache;
  const std::string longest(TEXT_CACHE_KEY_SIZE, 'x'), too_long(TEXT_CACHE_KEY_SIZE + 1, 'x');
  EXPECT_GE(cache.put(text(longest), 1), 0);
  EXPECT_NE(cache.find(text(longest)), nullptr);
  EXPECT_EQ(cache.put(text(too_long), 2), -1);
  EXPECT_EQ(cache.find(text(too_long)), nullptr);
}

// The number asked for is rounded up to a power of two, 100 to 128, and capped at
// TEXT_CACHE_SLOTS. Far more keys than slots are then put in, and the returned slot must stay
// below the size.
TEST(TextCache, TakesTheSlotsAskedForAndThenNeverGrows) {
  const struct {
    uint32_t asked, slots;
  } sizes[] = {{1, 1}, {100, 128}, {4096, 4096}, {100000, TEXT_CACHE_SLOTS}};
  for (const auto& size : sizes) {
    TextCache<int> cache;
    cache.reserve(size.asked, true);
    EXPECT_EQ(cache.slots(), size.slots) << size.asked;
    for (int i = 0; i < 3000; i++) {
      const std::string key = "value-" + std::to_string(i);
      const int64_t slot = cache.put(text(key), i);
      ASSERT_GE(slot, 0);
      EXPECT_LT(slot, static_cast<int64_t>(size.slots));
      // Looked up right after its put, a value is found even with one slot, where each new key
      // drives out the one before. The keys run from 7 to 10 bytes, across the limit of eight for
      // short keys.
      EXPECT_EQ(*cache.find(text(key)), i);
    }
  }
  // Without room for long keys, a long value is not cached, and nothing is
  // allocated for it.
  TextCache<int> short_only;
  short_only.reserve(64, false);
  EXPECT_EQ(short_only.put(text("longer than eight"), 1), -1);
  EXPECT_EQ(short_only.find(text("longer than eight")), nullptr);
  EXPECT_GE(short_only.put(text("short"), 2), 0);
}

}  // namespace
}  // namespace quarnelo
