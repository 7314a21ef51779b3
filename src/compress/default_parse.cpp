#include "default_parse.h"

#include "match_sources.h"

namespace quarnelo {
namespace {

// Matches shorter than this are parsed exactly.
constexpr uint32_t SHORT_MATCH = 16;
// A match at least this long is taken without looking at the next position.
constexpr uint32_t TAKE_AT_ONCE = 64;
// Lookahead wanted before a search: the longest match and the next
// position's; before a stretch of exact parsing, the whole stretch.
constexpr uint32_t LOOKAHEAD = MAX_MATCH_LENGTH + 2;
constexpr uint32_t STRETCH_LOOKAHEAD = PARSE_BLOCK + MAX_MATCH_LENGTH;

struct Choice {
  uint32_t length;  // 0 for none
  uint32_t distance;
  int32_t saving;   // bits saved over literals; positive unless there is none
};

int32_t saving_of(const EncodingCodes& codes, const uint8_t* bytes, uint32_t length,
                  uint32_t distance) {
  uint32_t literals = 0;
  for (uint32_t i = 0; i < length; i++) literals += codes.literal[bytes[i]].length;
  return static_cast<int32_t>(literals) - static_cast<int32_t>(codes.match_cost(length, distance));
}

// The match of a position that saves the most bits.
Choice best_choice(const EncodingCodes& codes, const uint8_t* bytes, const FoundMatches& found) {
  Choice best = {0, 0, 0};
  if (found.pair_distance != 0) {
    const int32_t saving = saving_of(codes, bytes, 2, found.pair_distance);
    if (saving > best.saving) best = {2, found.pair_distance, saving};
  }
  for (uint32_t i = 0; i < found.count; i++) {
    const Match& m = found.matches[i];
    const int32_t saving = saving_of(codes, bytes, m.length, m.distance);
    if (saving > best.saving) best = {m.length, m.distance, saving};
  }
  return best;
}

}  // namespace

int32_t parse_default(const EncodingCodes& codes, InputWindow& window, MatchChains& chains,
                      ParseTables& tables, TokenOutput& out) {
  ChainSource source(chains);
  const StretchLimits stretch = {SHORT_MATCH, UINT32_MAX};
  uint64_t position = 0;
  // A match found at position - 1, whose first byte is not yet written.
  Choice pending = {0, 0, 0};
  // The matches of `position` when a stretch stopped there (entered).
  StretchEnd handed;
  handed.stopped = false;
  FoundMatches found;
  for (;;) {
    const bool at_token = pending.length == 0 && !handed.stopped;
    if (!window.fill(position, at_token ? STRETCH_LOOKAHEAD : LOOKAHEAD)) {
      return IMPLODE_INPUT_FAILED;
    }
    if (out.refused()) return IMPLODE_OUTPUT_REFUSED;
    const uint64_t end = window.end();
    const uint8_t* bytes = window.at(position);
    if (position == end) {
      if (pending.length != 0) out.literal(bytes[-1]);
      return IMPLODE_OK;
    }
    if (handed.stopped) {
      found = handed.found;
      handed.stopped = false;
    } else {
      find_all(source, bytes, position, end - position, &found);
      if (at_token && found.longest() < SHORT_MATCH) {
        handed = parse_cheapest(codes, window, source, tables, out, position, &found, stretch);
        position = handed.end;
        continue;
      }
    }
    const Choice here = best_choice(codes, bytes, found);

    if (pending.length != 0 && here.saving <= pending.saving) {
      // The pending match wins; its first two positions are entered.
      out.match(pending.length, pending.distance);
      const uint64_t match_end = position - 1 + pending.length;
      for (uint64_t p = position + 1; p < match_end; p++) source.insert(window.at(p), p, end - p);
      position = match_end;
      pending.length = 0;
      continue;
    }
    if (pending.length != 0) out.literal(bytes[-1]);
    pending.length = 0;
    if (here.length == 0) {
      out.literal(bytes[0]);
      position++;
    } else if (here.length >= TAKE_AT_ONCE) {
      out.match(here.length, here.distance);
      const uint64_t match_end = position + here.length;
      for (uint64_t p = position + 1; p < match_end; p++) source.insert(window.at(p), p, end - p);
      position = match_end;
    } else {
      pending = here;
      position++;
    }
  }
}

}  // namespace quarnelo
