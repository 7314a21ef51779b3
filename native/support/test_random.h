// A small, fast pseudo-random generator (xorshift) for generated test and
// benchmark data: the same seed always gives the same data.
#ifndef QUARNELO_NATIVE_SUPPORT_TEST_RANDOM_H
#define QUARNELO_NATIVE_SUPPORT_TEST_RANDOM_H

#include <cstdint>

namespace quarnelo_test {

struct Random {
  uint64_t state;
  // `salt` tells apart generators that are seeded alike.
  explicit Random(uint32_t seed, uint64_t salt = 1)
      : state(seed * 0x9E3779B97F4A7C15ull + salt) {}
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

}  // namespace quarnelo_test

#endif
