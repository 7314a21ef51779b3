// The two ways the parsers find matches, behind one shape: find() lists the
// matches of a position and enters it, insert() only enters it, find_pair()
// gives the nearest match of 2 bytes before the position is entered.
#ifndef QUARNELO_COMPRESS_MATCH_SOURCES_H
#define QUARNELO_COMPRESS_MATCH_SOURCES_H

#include <cstdint>

#include "match.h"
#include "match_chains.h"
#include "match_tree.h"
#include "recent_distances.h"

namespace quarnelo {

// The default level: a hash chain walked up to a small depth, and the recent
// distances, each tried directly.
class ChainSource {
 public:
  explicit ChainSource(MatchChains& chains) : chains_(chains) {}

  // Matches of 3 bytes or more, in increasing order of distance and length;
  // the distance of the longest becomes the most recent.
  uint32_t find(const uint8_t* bytes, uint64_t position, uint64_t left, Match* matches);

  void insert(const uint8_t* bytes, uint64_t position, uint64_t left) {
    chains_.insert(bytes, position, left);
  }
  uint32_t find_pair(const uint8_t* bytes, uint64_t position) const {
    return chains_.find_pair(bytes, position);
  }

 private:
  static constexpr SearchLimits LIMITS = {32, 128};

  MatchChains& chains_;
  RecentDistances recent_;
};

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
