#include "match_probes.h"

namespace quarnelo {

MatchProbes::MatchProbes(uint32_t max_distance) : max_distance_(max_distance) {
  // Start values need no meaning: they read as distances that are checked.
  std::memset(nearest_, 0, sizeof nearest_);
  std::memset(head_, 0, sizeof head_);
  std::memset(chain_, 0, sizeof chain_);
}

Match MatchProbes::longest(const uint8_t* bytes, uint64_t position, uint32_t limit,
                           Match best) const {
  if (limit < 4) return best.length >= 3 ? best : Match{0, 0};
  if (best.length < 3) best = {0, 0};
  const uint32_t most = reach(position);
  const uint32_t word = read_four(bytes);
  // Takes the match at `distance` (1 to `most`) if it is longer than the best.
  auto probe = [&](uint32_t distance) {
    const uint8_t* earlier = bytes - distance;
    if (best.length >= 3 && earlier[best.length] != bytes[best.length]) return;
    if (((read_four(earlier) ^ word) & 0x00FFFFFFu) != 0) return;
    const uint32_t length = common_length(bytes, earlier, limit);
    if (length > best.length || (length == best.length && distance < best.distance)) {
      best = {length, distance};
    }
  };
  if (best.length >= limit) return best;
  {
    // Which recent distances may give a longer match, tested without a
    // branch each, as most of them do not: the first 3 bytes and the one
    // past the best so far.
    const uint32_t key = best.length >= 3 ? best.length : 3;
    const uint8_t key_byte = bytes[key < limit ? key : 2];
    const uint32_t key_at = key < limit ? key : 2;
    uint32_t starts = 0;
    for (uint32_t i = 0; i < RECENT; i++) {
      const uint32_t d = recent_[i];
      // d - 1 wraps for 0, an unused slot, which must not be read.
      const bool valid = d - 1 < most;
      const uint8_t* earlier = bytes - (valid ? d : 1);
      const uint32_t hit = static_cast<uint32_t>(valid) &
                           static_cast<uint32_t>(((read_four(earlier) ^ word) & 0x00FFFFFFu) == 0) &
                           static_cast<uint32_t>(earlier[key_at] == key_byte);
      starts |= hit << i;
    }
    for (; starts != 0; starts &= starts - 1) {
      probe(recent_[__builtin_ctz(starts)]);
      if (best.length >= limit) return best;
    }
  }
  const uint32_t here = static_cast<uint32_t>(position);
  const uint32_t nearest = static_cast<uint16_t>(here - nearest_[hash3(word)]);
  if (nearest - 1 < most) probe(nearest);
  uint32_t previous = 0;
  uint32_t candidate = head_[hash4(word)];
  for (uint32_t depth = 0; depth < CHAIN_DEPTH && best.length < limit; depth++) {
    const uint32_t distance = static_cast<uint16_t>(here - candidate);
    if (distance <= previous || distance > most) break;
    probe(distance);
    previous = distance;
    candidate = chain_[candidate % WINDOW_HISTORY];
  }
  return best.length >= 3 ? best : Match{0, 0};
}

}  // namespace quarnelo
