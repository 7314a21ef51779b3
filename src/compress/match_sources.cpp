#include "match_sources.h"

#include <cstring>

namespace quarnelo {
namespace {

uint32_t read_three(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
}

// The same for an earlier position, read as four bytes and masked: the
// fourth is at most the third of the position searched, which is at hand.
uint32_t read_three_before(const uint8_t* earlier) {
  uint32_t v;
  std::memcpy(&v, earlier, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v & 0x00FFFFFFu;
}

uint32_t lowest_bit(uint32_t bits) {
#if defined(__GNUC__)
  return static_cast<uint32_t>(__builtin_ctz(bits));
#else
  uint32_t n = 0;
  while ((bits & 1) == 0) {
    bits >>= 1;
    n++;
  }
  return n;
#endif
}

}  // namespace

uint32_t ChainSource::find(const uint8_t* bytes, uint64_t position, uint64_t left,
                           Match* matches) {
  const uint32_t limit = left < MAX_MATCH_LENGTH ? static_cast<uint32_t>(left) : MAX_MATCH_LENGTH;
  uint32_t count = 0;
  if (limit >= 3) {
    count = chains_.find(bytes, position, limit, LIMITS, matches);
    const uint32_t reach = chains_.reach(position);
    const uint32_t head = read_three(bytes);
    // Which recent distances start a match of 3 bytes, tested without a
    // branch each, as most of them do not.
    uint32_t starts = 0;
    for (uint32_t i = 0; i < RecentDistances::COUNT; i++) {
      const uint32_t d = recent_[i];
      // d - 1 wraps for 0, an unused slot, which must not be read.
      const uint32_t at = d - 1 < reach ? d : 1;
      starts |= static_cast<uint32_t>(d - 1 < reach && read_three_before(bytes - at) == head) << i;
    }
    for (; starts != 0; starts &= starts - 1) {
      const uint32_t d = recent_[lowest_bit(starts)];
      // Of use only if longer than every nearer match; the list is in order
      // of distance and length.
      uint32_t nearer = 2;
      for (uint32_t k = 0; k < count && matches[k].distance < d; k++) nearer = matches[k].length;
      const uint8_t* earlier = bytes - d;
      if (nearer >= limit || earlier[nearer] != bytes[nearer]) continue;
      count = add_match(matches, count, {common_length(bytes, earlier, limit), d});
    }
    if (count > 0) recent_.use(matches[count - 1].distance);
  }
  chains_.insert(bytes, position, left);
  return count;
}

}  // namespace quarnelo
