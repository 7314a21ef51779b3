/*
 * Walks the chain of earlier positions that share a 3-byte hash, newest first, and records a match
 * each time one is longer than the best so far. insert() adds the position afterwards, so a search
 * does not meet itself.
 */
#include "match_chains.h"

#include <cstring>

namespace quarnelo {

MatchChains::MatchChains(uint32_t max_distance) : max_distance_(max_distance) {
  // Start values need no meaning: they read as distances that are checked.
  std::memset(head_, 0, sizeof head_);
  std::memset(chain_, 0, sizeof chain_);
}

uint32_t MatchChains::find(const uint8_t* bytes, uint64_t position, uint32_t limit,
                           const SearchLimits& search, Match* matches) const {
  if (limit < 3) return 0;
  // Capping at limit ends the search once a match fills it, which keeps the read of bytes[best]
  // below limit.
  const uint32_t nice = search.nice_length < limit ? search.nice_length : limit;
  const uint32_t here = static_cast<uint32_t>(position);
  const uint32_t most = reach(position);
  uint32_t count = 0;
  uint32_t best = 2;
  uint32_t previous_distance = 0;
  uint32_t candidate = head_[hash(bytes)];
  for (uint32_t depth = 0; depth < search.depth; depth++) {
    // The cast undoes the wrap of stored positions: at 131080, an entry for 131070 holds 65534 and
    // still gives 10.
    const uint32_t distance = static_cast<uint16_t>(here - candidate);
    // Distances must grow, so a stale link cannot loop, and a distance of 0 stops at once.
    if (distance <= previous_distance || distance > most) break;
    const uint8_t* earlier = bytes - distance;
    // The byte that would make the match longer than the best decides first.
    if (earlier[best] == bytes[best] && earlier[0] == bytes[0] && earlier[1] == bytes[1]) {
      const uint32_t length = common_length(bytes, earlier, limit);
      if (length > best) {
        best = length;
        if (count == MAX_MATCH_LIST) count--;
        matches[count++] = {length, distance};
        if (length >= nice) break;
      }
    }
    previous_distance = distance;
    candidate = chain_[candidate % WINDOW_HISTORY];
  }
  return count;
}

}  // namespace quarnelo
