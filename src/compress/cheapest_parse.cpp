/*
 * Finds the cheapest tokens for a stretch in one forward pass: each position, its own cost already
 * final, offers a cost to every position that a literal or match from it can reach. The tables
 * keep the best offer and the token behind it, and write_path then follows those tokens back from
 * the end and writes them in order. Every position is entered in the match source exactly once,
 * whether searched, passed in by the caller or inside a match taken as found.
 */
#include "cheapest_parse.h"

namespace quarnelo {
namespace {

// Above any real cost, so the first offer to a position wins and sets its from entry, which
// therefore needs no clearing.
constexpr int32_t UNREACHED = INT32_MAX;

// Offers cost base + lengths[n] to position n from the token's start, for n
// from first to last. Branch-free, so that it vectorizes.
void offer(int32_t* cost, uint32_t* from, uint32_t first, uint32_t last, int32_t base,
           const int32_t* lengths, uint32_t token) {
  for (uint32_t n = first; n <= last; n++) {
    const int32_t offered = base + lengths[n];
    const bool better = offered < cost[n];
    cost[n] = better ? offered : cost[n];
    from[n] = better ? token : from[n];
  }
}

// Writes the tokens of the cheapest way from the start to `end` (a block
// offset), whose bytes begin at `bytes`.
void write_path(ParseTables& t, uint32_t end, const uint8_t* bytes, TokenOutput& out) {
  uint32_t tokens = 0;
  // The high half of from is where the token starts: from[5] = 2 << 16 | 40 is a match of length 3
  // at distance 40, and the walk goes on at 2.
  for (uint32_t i = end; i > 0; i = t.from[i] >> 16) {
    t.path[tokens++] = (i - (t.from[i] >> 16)) << 16 | (t.from[i] & 0xFFFF);
  }
  uint32_t offset = 0;
  while (tokens > 0) {
    const uint32_t token = t.path[--tokens];
    const uint32_t length = token >> 16;
    if (length == 1) {
      out.literal(bytes[offset]);
    } else {
      out.match(length, token & 0xFFFF);
    }
    offset += length;
  }
}

}  // namespace

template <typename Source>
StretchEnd parse_cheapest(const EncodingCodes& codes, InputWindow& window, Source& source,
                          ParseTables& t, TokenOutput& out, uint64_t start,
                          const FoundMatches* first, const StretchLimits& limits) {
  int32_t lengths[MAX_MATCH_LENGTH + 1];
  for (uint32_t n = 0; n <= MAX_MATCH_LENGTH; n++) {
    lengths[n] = static_cast<int32_t>(codes.length[n].length);
  }
  const uint64_t end = window.end();
  const uint32_t size = end - start < PARSE_BLOCK ? static_cast<uint32_t>(end - start) : PARSE_BLOCK;
  StretchEnd result;
  result.end = start + size;
  result.stopped = false;
  t.cost[0] = 0;
  uint32_t cleared = 1;  // cost[1, cleared) are set for this stretch
  uint32_t taken_until = 0;  // positions before it lie inside a match taken as found
  uint32_t i = 0;
  for (; i < size; i++) {
    const uint64_t position = start + i;
    const uint8_t* bytes = window.at(position);
    const uint64_t left = end - position;
    if (i < taken_until) {
      // Entered without a search, so that later positions can still find matches here.
      source.insert(bytes, position, left);
      continue;
    }
    FoundMatches& found = result.found;
    // The caller's matches come with the position already entered; searching again would enter it
    // twice.
    if (i == 0 && first != nullptr) {
      found = *first;
    } else {
      find_all(source, bytes, position, left, &found);
    }
    // The start itself never stops the stretch, so each call makes progress. The matches go back
    // in result.found, for the next call to take as `first`.
    if (i > 0 && found.longest() >= limits.stop_length) {
      result.end = position;
      result.stopped = true;
      break;
    }
    const uint32_t block_left = size - i;
    const uint32_t reach = i + (found.longest() > 2 ? found.longest() : 2);
    // Costs left from an earlier stretch are cleared only as far as this position can reach, at
    // least the 2 positions of a literal and a pair.
    for (; cleared <= reach; cleared++) t.cost[cleared] = UNREACHED;

    const int32_t base = t.cost[i];
    const int32_t literal = base + static_cast<int32_t>(codes.literal[bytes[0]].length);
    if (literal < t.cost[i + 1]) {
      t.cost[i + 1] = literal;
      t.from[i + 1] = i << 16;
    }
    if (found.pair_distance != 0 && block_left >= 2) {
      const int32_t cost = base + static_cast<int32_t>(codes.match_cost(2, found.pair_distance));
      if (cost < t.cost[i + 2]) {
        t.cost[i + 2] = cost;
        t.from[i + 2] = i << 16 | found.pair_distance;
      }
    }
    // Each length at the nearest distance that has it; none past the end.
    uint32_t shortest = 3;
    for (uint32_t m = 0; m < found.count && shortest <= block_left; m++) {
      const Match& match = found.matches[m];
      const uint32_t last = match.length < block_left ? match.length : block_left;
      // Leaves the part of the cost that depends on the distance; offer adds each length's own
      // bits. If length 3 costs 14 bits in all and 4 for the length, 10 remain.
      const int32_t distance_cost =
          static_cast<int32_t>(codes.match_cost(3, match.distance)) - lengths[3];
      offer(t.cost + i, t.from + i, shortest, last, base + distance_cost, lengths,
            i << 16 | match.distance);
      // With matches of length 5 at distance 100 and 9 at 700, lengths 3 to 5 use 100 and 6 to 9
      // use 700.
      shortest = last + 1;
    }
    // With fewer than 3 positions left no length was offered above, so skipping ahead could land
    // on a position without a cost.
    if (found.longest() >= limits.take_length && block_left >= 3) {
      taken_until = i + (found.longest() < block_left ? found.longest() : block_left);
    }
  }
  write_path(t, i, window.at(start), out);
  return result;
}

// The template's body is only in this file, so another kind of source needs its own instantiation
// here and extern declaration in the header.
template StretchEnd parse_cheapest<TreeSource>(const EncodingCodes&, InputWindow&,
                                               TreeSource&, ParseTables&, TokenOutput&,
                                               uint64_t, const FoundMatches*,
                                               const StretchLimits&);

}  // namespace quarnelo
