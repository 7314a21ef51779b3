// The default level's match finder: probes of a few earlier positions, no
// ordered search. Tables repeat at the length of a record and its multiples,
// so the distances of the 32 latest matches are tried first, without a branch
// each; then the newest earlier position with the same 3 bytes and a hash
// chain of 4-byte keys, and for a match of 2 bytes the newest with the same
// pair.
//
// Heads and links hold positions modulo 65536, so they need no renewal as
// the input moves on; an entry older than that reads as some other distance.
// Every candidate is therefore checked against the bytes themselves, and a
// chain is followed only while its distances grow and stay within reach. A
// position's link is valid while the position is at most 4096 back, which is
// as far as matches reach.
#ifndef QUARNELO_COMPRESS_MATCH_PROBES_H
#define QUARNELO_COMPRESS_MATCH_PROBES_H

#include <cstdint>
#include <cstring>

#include "encoding_codes.h"
#include "input_window.h"
#include "match.h"
#include "pair_table.h"

namespace quarnelo {

class MatchProbes {
 public:
  // Distances of the latest matches tried at every position.
  static constexpr uint32_t RECENT = 32;
  // Positions of a chain looked at at most.
  static constexpr uint32_t CHAIN_DEPTH = 33;

  // Matches of 3 bytes or more reach max_distance back.
  explicit MatchProbes(uint32_t max_distance);

  // Enters `position`, whose bytes start at `bytes`, `left` of them at hand.
  // Positions are entered in increasing order, each once.
  void insert(const uint8_t* bytes, uint64_t position, uint64_t left) {
    if (left < 2) return;
    pairs_.insert(bytes, position);
    if (left < 4) return;
    const uint32_t word = read_four(bytes);
    const uint16_t here = static_cast<uint16_t>(position);
    nearest_[hash3(word)] = here;
    uint16_t& head = head_[hash4(word)];
    chain_[position % WINDOW_HISTORY] = head;
    head = here;
  }

  // The longest match of 3 to `limit` bytes at `position` (not yet entered)
  // among the probes and `known` (a match of the position already known, or
  // a length below 3 for none), at the nearest distance of those probed that
  // give it; {0, 0} for none. limit is at most MAX_MATCH_LENGTH and the bytes
  // at hand.
  Match longest(const uint8_t* bytes, uint64_t position, uint32_t limit, Match known) const;

  // The nearest match of 2 bytes (2 at hand), or 0; before insert().
  uint32_t find_pair(const uint8_t* bytes, uint64_t position) const {
    return pairs_.find(bytes, position);
  }

  // A match of 3 bytes or more at `distance` was written.
  void used(uint32_t distance) {
    uint32_t i = 0;
    while (i + 1 < RECENT && recent_[i] != distance) i++;
    for (; i > 0; i--) recent_[i] = recent_[i - 1];
    recent_[0] = distance;
  }

 private:
  static constexpr uint32_t HASH_BITS = 14;

  static uint32_t read_four(const uint8_t* bytes) {
    uint32_t v;
    std::memcpy(&v, bytes, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
  }
  static uint32_t hash3(uint32_t word) {
    return ((word & 0x00FFFFFFu) * 2654435761u) >> (32 - HASH_BITS);
  }
  static uint32_t hash4(uint32_t word) { return (word * 2246822519u) >> (32 - HASH_BITS); }

  uint32_t reach(uint64_t position) const {
    return position < max_distance_ ? static_cast<uint32_t>(position) : max_distance_;
  }

  uint32_t max_distance_;
  uint32_t recent_[RECENT] = {};  // most recent first; 0 for an unused slot
  uint16_t nearest_[1u << HASH_BITS];
  uint16_t head_[1u << HASH_BITS];
  uint16_t chain_[WINDOW_HISTORY];
  PairTable pairs_;
};

}  // namespace quarnelo

#endif
