#include "match_tree.h"

#include <cstring>

namespace quarnelo {

MatchTree::MatchTree(uint32_t max_distance) : max_distance_(max_distance) {
  // Start values need no meaning: they read as positions that are checked.
  std::memset(root_, 0, sizeof root_);
  std::memset(before_, 0, sizeof before_);
  std::memset(after_, 0, sizeof after_);
}

uint32_t MatchTree::insert(const uint8_t* bytes, uint64_t position, uint64_t left,
                           const SearchLimits& search, Match* matches) {
  if (left < 2) return 0;
  const uint32_t here = static_cast<uint32_t>(position);
  pairs_.insert(bytes, position);
  if (left < 3) return 0;

  const uint32_t limit = left < MAX_MATCH_LENGTH ? static_cast<uint32_t>(left) : MAX_MATCH_LENGTH;
  const uint32_t nice = search.nice_length < limit ? search.nice_length : limit;
  const uint32_t reach = position < max_distance_ ? here : max_distance_;
  const uint16_t none = static_cast<uint16_t>(here - (WINDOW_HISTORY + 1));

  uint32_t& root = root_[hash(bytes)];
  uint32_t distance = here - root;
  root = here;
  // Where the next node that sorts before (after) this position goes, and
  // how many bytes every node on that side has in common with it.
  uint16_t* before_slot = &before_[here % NODES];
  uint16_t* after_slot = &after_[here % NODES];
  uint32_t before_length = 0;
  uint32_t after_length = 0;

  uint32_t count = 0;
  uint32_t best = 2;
  uint32_t previous_distance = 0;
  for (uint32_t depth = search.depth;; depth--) {
    if (distance <= previous_distance || distance > reach || depth == 0) {
      *before_slot = none;
      *after_slot = none;
      break;
    }
    previous_distance = distance;
    const uint8_t* earlier = bytes - distance;
    const uint32_t node = (here - distance) % NODES;
    uint32_t length = before_length < after_length ? before_length : after_length;
    length += common_length(bytes + length, earlier + length, limit - length);
    if (length > best && matches != nullptr &&
        common_length(bytes, earlier, length) == length) {
      best = length;
      if (count == MAX_MATCH_LIST) count--;
      matches[count++] = {length, distance};
    }
    if (length >= nice) {
      // The node is replaced by this position, which takes its subtrees.
      *before_slot = before_[node];
      *after_slot = after_[node];
      break;
    }
    if (earlier[length] < bytes[length]) {
      *before_slot = static_cast<uint16_t>(here - distance);
      before_slot = &after_[node];
      before_length = length;
      distance = static_cast<uint16_t>(here - *before_slot);
    } else {
      *after_slot = static_cast<uint16_t>(here - distance);
      after_slot = &before_[node];
      after_length = length;
      distance = static_cast<uint16_t>(here - *after_slot);
    }
  }
  return count;
}

}  // namespace quarnelo
