// Where earlier input repeats, found with binary trees: for each 3-byte hash,
// the positions of the last 4096 bytes ordered by the bytes that follow them,
// newest at the root (every position is inserted at the root, splitting the
// tree around it). The nodes along the search path for a position are thus
// the newest of ever longer matches, so one walk gives, for each length, the
// nearest match of that length. Matches of 2 bytes come from a PairTable.
//
// Child links hold positions modulo 65536: a link is only followed from a
// node at most 4096 back, and points less than 4096 further, so it reads as
// its true distance. A missing child is a position 4097 back from where it
// was written, so it reads as out of reach. Nodes have room for 8192
// positions, so that a node 4096 back does not share its links with the new
// position. Roots hold positions modulo 2^32, so they may read as a wrong
// position after that much input; every match reported is therefore checked
// against the bytes, and a walk stops unless distances grow within reach.
#ifndef QUARNELO_COMPRESS_MATCH_TREE_H
#define QUARNELO_COMPRESS_MATCH_TREE_H

#include <cstdint>

#include "input_window.h"
#include "match.h"
#include "pair_table.h"

namespace quarnelo {

class MatchTree {
 public:
  // Matches of 3 bytes or more reach max_distance back.
  explicit MatchTree(uint32_t max_distance);

  // Inserts `position`, whose bytes start at `bytes` with `left` of them at
  // hand, and returns its matches of 3 to min(left, MAX_MATCH_LENGTH) bytes:
  // for each length found, the nearest, in increasing order of length and
  // distance. A node whose match reaches search.nice_length is replaced by
  // the new position, and a walk that reaches search.depth nodes drops what
  // lies below. Writes at most MAX_MATCH_LIST entries (past that, the last is
  // replaced by each longer one); with a null `matches` only inserts. Every
  // position is inserted once, in increasing order.
  uint32_t insert(const uint8_t* bytes, uint64_t position, uint64_t left,
                  const SearchLimits& search, Match* matches);

  // The nearest match of 2 bytes (2 at hand), or 0; before insert().
  uint32_t find_pair(const uint8_t* bytes, uint64_t position) const {
    return pairs_.find(bytes, position);
  }

 private:
  static constexpr uint32_t HASH_BITS = 15;
  static constexpr uint32_t NODES = 2 * WINDOW_HISTORY;

  static uint32_t hash(const uint8_t* bytes) {
    const uint32_t v = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
    return (v * 2654435761u) >> (32 - HASH_BITS);
  }

  uint32_t max_distance_;
  uint32_t root_[1u << HASH_BITS];
  // The subtrees of each node: positions whose bytes sort before and after.
  uint16_t before_[NODES];
  uint16_t after_[NODES];
  PairTable pairs_;
};

}  // namespace quarnelo

#endif
