// The cheapest parse of a stretch of input. The codes are fixed, so the cost
// of every literal and match is known in bits, and the cheapest sequence of
// tokens over a stretch is a shortest path over its positions: from each
// position, a literal, the match of 2 bytes, and every length of every match
// found there (each length at the nearest distance that gives it, which is
// never dearer).
#ifndef QUARNELO_COMPRESS_CHEAPEST_PARSE_H
#define QUARNELO_COMPRESS_CHEAPEST_PARSE_H

#include <cstdint>

#include "encoding_codes.h"
#include "input_window.h"
#include "match.h"
#include "match_sources.h"
#include "token_output.h"

namespace quarnelo {

// Positions parsed at once at most. With the longest match after them and
// the history before them they must fit in the window.
constexpr uint32_t PARSE_BLOCK = 32768;
static_assert(PARSE_BLOCK + MAX_MATCH_LENGTH <= WINDOW_CAPACITY - WINDOW_HISTORY,
              "a parse block must fit in the window");

// For each position from the start of the stretch: the cheapest cost of
// reaching it, and the last token of that way (where it starts << 16 | its
// distance, 0 for a literal).
struct ParseTables {
  int32_t cost[PARSE_BLOCK + MAX_MATCH_LENGTH + 1];
  uint32_t from[PARSE_BLOCK + MAX_MATCH_LENGTH + 1];
  uint32_t path[PARSE_BLOCK];  // the tokens, last first: length << 16 | distance
};

// The matches of one position, found and entered.
struct FoundMatches {
  uint32_t pair_distance;  // of the match of 2 bytes, 0 for none
  uint32_t count;
  Match matches[MAX_MATCH_LIST];  // in increasing order of distance and length

  uint32_t longest() const { return count > 0 ? matches[count - 1].length : 0; }
};

// Finds the matches of `position` and enters it.
template <typename Source>
void find_all(Source& source, const uint8_t* bytes, uint64_t position, uint64_t left,
              FoundMatches* found) {
  found->pair_distance = left >= 2 ? source.find_pair(bytes, position) : 0;
  found->count = source.find(bytes, position, left, found->matches);
}

struct StretchLimits {
  // Stop before the first position after the start whose longest match is at
  // least this long.
  uint32_t stop_length;
  // Take a match at least this long as found: the positions inside it are
  // entered but not searched.
  uint32_t take_length;
};

// Where a stretch ended, and when it stopped at a long match, that
// position's matches (found and entered).
struct StretchEnd {
  uint64_t end;
  bool stopped;
  FoundMatches found;
};

// Parses and writes the tokens of up to PARSE_BLOCK positions from `start`
// (at most the bytes at hand; the window filled for PARSE_BLOCK +
// MAX_MATCH_LENGTH from `start`), every token ending inside. `first`, when
// not null, holds the matches of `start`, already entered.
template <typename Source>
StretchEnd parse_cheapest(const EncodingCodes& codes, InputWindow& window, Source& source,
                          ParseTables& tables, TokenOutput& out, uint64_t start,
                          const FoundMatches* first, const StretchLimits& limits);

extern template StretchEnd parse_cheapest<TreeSource>(const EncodingCodes&, InputWindow&,
                                                      TreeSource&, ParseTables&, TokenOutput&,
                                                      uint64_t, const FoundMatches*,
                                                      const StretchLimits&);

}  // namespace quarnelo

#endif
