#include "match_sources.h"

namespace quarnelo {
namespace {

uint32_t read_three(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
}

}  // namespace

uint32_t ChainSource::find(const uint8_t* bytes, uint64_t position, uint64_t left,
                           Match* matches) {
  const uint32_t limit = left < MAX_MATCH_LENGTH ? static_cast<uint32_t>(left) : MAX_MATCH_LENGTH;
  uint32_t count = 0;
  if (limit >= 3) {
    count = chains_.find(bytes, position, limit, LIMITS, matches);
    const uint32_t reach = chains_.reach(position);
    const uint32_t head = read_three(bytes);
    for (uint32_t i = 0; i < RecentDistances::COUNT; i++) {
      const uint32_t d = recent_[i];
      // d - 1 wraps for 0, an unused slot.
      if (d - 1 >= reach || read_three(bytes - d) != head) continue;
      // Of use only if longer than every nearer match; the list is in order
      // of distance and length.
      uint32_t nearer = 2;
      for (uint32_t k = 0; k < count && matches[k].distance < d; k++) nearer = matches[k].length;
      const uint8_t* earlier = bytes - d;
      if (nearer >= limit || earlier[nearer] != bytes[nearer]) continue;
      count = add_match(matches, count, {common_length(bytes, earlier, limit), d});
    }
    if (count > 0) recent_.use(matches[count - 1].distance);
  }
  chains_.insert(bytes, position, left);
  return count;
}

}  // namespace quarnelo
