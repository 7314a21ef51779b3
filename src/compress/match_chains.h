// Where earlier input repeats, found with hash chains: for each 3-byte hash,
// the positions of the last 4096 bytes, newest first. Cheap to keep up; a
// search walks a chain from its newest position up to a depth. Matches of 2
// bytes come from a PairTable.
//
// Links hold positions modulo 65536, so they need no renewal as the input
// moves on; an entry older than that reads as some other distance. Every
// candidate is therefore checked against the bytes themselves, and a chain
// is followed only while its distances grow and stay within reach. A
// position's link is valid while the position is at most 4096 back, which is
// as far as matches reach.
#ifndef QUARNELO_COMPRESS_MATCH_CHAINS_H
#define QUARNELO_COMPRESS_MATCH_CHAINS_H

#include <cstdint>

#include "input_window.h"
#include "match.h"
#include "pair_table.h"

namespace quarnelo {

class MatchChains {
 public:
  // Matches of 3 bytes or more reach max_distance back.
  explicit MatchChains(uint32_t max_distance);

  // Enters `position`, whose bytes start at `bytes`, `left` of them at hand.
  // Positions are entered in increasing order, each once.
  void insert(const uint8_t* bytes, uint64_t position, uint64_t left) {
    if (left < 2) return;
    pairs_.insert(bytes, position);
    if (left < 3) return;
    uint16_t& head = head_[hash(bytes)];
    chain_[position % WINDOW_HISTORY] = head;
    head = static_cast<uint16_t>(position);
  }

  // The matches at `position` (not yet entered) of 3 to `limit` bytes (at
  // most MAX_MATCH_LENGTH and the bytes at hand) on its chain: for each
  // length found, the nearest, in increasing order of length and distance.
  // Stops at one of search.nice_length bytes. Writes at most MAX_MATCH_LIST
  // (past that, the last is replaced by each longer one); returns the count.
  uint32_t find(const uint8_t* bytes, uint64_t position, uint32_t limit,
                const SearchLimits& search, Match* matches) const;

  // The nearest match of 2 bytes (2 at hand), or 0; before insert().
  uint32_t find_pair(const uint8_t* bytes, uint64_t position) const {
    return pairs_.find(bytes, position);
  }

  // How far back a match of 3 bytes or more may reach from `position`.
  uint32_t reach(uint64_t position) const {
    return position < max_distance_ ? static_cast<uint32_t>(position) : max_distance_;
  }

 private:
  static constexpr uint32_t HASH_BITS = 14;

  static uint32_t hash(const uint8_t* bytes) {
    const uint32_t v = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
    return (v * 2654435761u) >> (32 - HASH_BITS);
  }

  uint32_t max_distance_;
  uint16_t head_[1u << HASH_BITS];
  uint16_t chain_[WINDOW_HISTORY];
  PairTable pairs_;
};

}  // namespace quarnelo

#endif
