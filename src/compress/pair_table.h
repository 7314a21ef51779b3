// The last position of every 2-byte sequence: the nearest match of length 2,
// the only length whose distance is limited to MAX_SHORT_DISTANCE.
//
// Positions are kept modulo 65536, so an entry older than that reads as a
// wrong position; a match is therefore checked against the bytes.
#ifndef QUARNELO_COMPRESS_PAIR_TABLE_H
#define QUARNELO_COMPRESS_PAIR_TABLE_H

#include <cstdint>
#include <cstring>

#include "encoding_codes.h"

namespace quarnelo {

class PairTable {
 public:
  PairTable() { std::memset(last_, 0, sizeof last_); }

  // Enters `position`, whose two bytes start at `bytes`.
  void insert(const uint8_t* bytes, uint64_t position) {
    last_[read_pair(bytes)] = static_cast<uint16_t>(position);
  }

  // The distance of the nearest earlier occurrence of the two bytes at
  // `bytes` within MAX_SHORT_DISTANCE, or 0; `position` not yet entered.
  uint32_t find(const uint8_t* bytes, uint64_t position) const {
    const uint32_t distance =
        static_cast<uint16_t>(static_cast<uint32_t>(position) - last_[read_pair(bytes)]);
    if (distance == 0 || distance > MAX_SHORT_DISTANCE || distance > position) return 0;
    const uint8_t* earlier = bytes - distance;
    return earlier[0] == bytes[0] && earlier[1] == bytes[1] ? distance : 0;
  }

 private:
  static uint32_t read_pair(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8;
  }

  uint16_t last_[1u << 16];
};

}  // namespace quarnelo

#endif
