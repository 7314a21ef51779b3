// The distances of the latest matches, most recent first. Tables repeat at
// the distance of a record and its multiples, and many of those are too deep
// in a hash chain to be reached; trying the recent distances at every search
// finds them.
#ifndef QUARNELO_COMPRESS_RECENT_DISTANCES_H
#define QUARNELO_COMPRESS_RECENT_DISTANCES_H

#include <cstdint>

namespace quarnelo {

class RecentDistances {
 public:
  static constexpr uint32_t COUNT = 16;

  // Moves `distance` to the front, dropping the oldest when it is new.
  void use(uint32_t distance) {
    uint32_t i = 0;
    while (i + 1 < COUNT && distance_[i] != distance) i++;
    for (; i > 0; i--) distance_[i] = distance_[i - 1];
    distance_[0] = distance;
  }

  // 0 for an unused slot.
  uint32_t operator[](uint32_t i) const { return distance_[i]; }

 private:
  uint32_t distance_[COUNT] = {};
};

}  // namespace quarnelo

#endif
