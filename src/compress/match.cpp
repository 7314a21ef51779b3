/*
 * Inserts a match into a list kept strictly increasing in both distance and length, so a farther
 * match stays only if it is longer.
 */
#include "match.h"

namespace quarnelo {

uint32_t add_match(Match* matches, uint32_t count, Match match) {
  uint32_t at = 0;
  while (at < count && matches[at].distance < match.distance) at++;
  if (at > 0 && matches[at - 1].length >= match.length) return count;
  if (at < count && matches[at].distance == match.distance) return count;
  // matches[at, beaten) are farther and no longer.
  uint32_t beaten = at;
  while (beaten < count && matches[beaten].length <= match.length) beaten++;
  if (beaten == at) {
    if (count == MAX_MATCH_LIST) return count;
    for (uint32_t i = count; i > at; i--) matches[i] = matches[i - 1];
    matches[at] = match;
    return count + 1;
  }
  // Adding length 6 at distance 20 to (3, 10), (4, 50), (6, 90) overwrites the second, removes the
  // third and returns 2.
  matches[at] = match;
  const uint32_t removed = beaten - at - 1;
  for (uint32_t i = beaten; i < count; i++) matches[i - removed] = matches[i];
  return count - removed;
}

}  // namespace quarnelo
