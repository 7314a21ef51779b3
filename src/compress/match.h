// What the match finders report, and the measure of a match.
#ifndef QUARNELO_COMPRESS_MATCH_H
#define QUARNELO_COMPRESS_MATCH_H

#include <cstdint>
#include <cstring>

namespace quarnelo {

struct Match {
  uint32_t length;
  uint32_t distance;
};

// The most matches a finder reports for one position.
constexpr uint32_t MAX_MATCH_LIST = 32;

// Search effort: how many earlier positions to look at, and a length at
// which to stop looking for longer.
struct SearchLimits {
  uint32_t depth;
  uint32_t nice_length;
};

// Bytes in common at the start of a and b, up to limit.
inline uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y)) / 8;
    n += 8;
  }
#endif
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

}  // namespace quarnelo

#endif
