// How the cheapest parse finds matches: find() lists the matches of a
// position and enters it, insert() only enters it, find_pair() gives the
// nearest match of 2 bytes before the position is entered.
#ifndef QUARNELO_COMPRESS_MATCH_SOURCES_H
#define QUARNELO_COMPRESS_MATCH_SOURCES_H

#include <cstdint>

#include "match.h"
#include "match_tree.h"

namespace quarnelo {

// The best level: binary trees searched deep, which give the nearest match of
// every length.
class TreeSource {
 public:
  explicit TreeSource(MatchTree& tree) : tree_(tree) {}

  uint32_t find(const uint8_t* bytes, uint64_t position, uint64_t left, Match* matches) {
    return tree_.insert(bytes, position, left, LIMITS, matches);
  }
  void insert(const uint8_t* bytes, uint64_t position, uint64_t left) {
    tree_.insert(bytes, position, left, LIMITS, nullptr);
  }
  uint32_t find_pair(const uint8_t* bytes, uint64_t position) const {
    return tree_.find_pair(bytes, position);
  }

 private:
  static constexpr SearchLimits LIMITS = {512, MAX_MATCH_LENGTH};

  MatchTree& tree_;
};

}  // namespace quarnelo

#endif
