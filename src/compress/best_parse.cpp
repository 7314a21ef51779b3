/*
 * Walks the input stretch by stretch, each beginning where the tokens of the last one ended, until
 * no bytes are left or either side fails.
 */
#include "best_parse.h"

#include "match_sources.h"

namespace quarnelo {

int32_t parse_best(const EncodingCodes& codes, InputWindow& window, MatchTree& tree,
                   ParseTables& tables, TokenOutput& out) {
  TreeSource source(tree);
  // No match reaches UINT32_MAX, so a stretch never stops early and has no found matches to pass
  // on.
  const StretchLimits limits = {UINT32_MAX, MAX_MATCH_LENGTH};
  uint64_t start = 0;
  for (;;) {
    if (!window.fill(start, PARSE_BLOCK + MAX_MATCH_LENGTH)) return IMPLODE_INPUT_FAILED;
    if (out.refused()) return IMPLODE_OUTPUT_REFUSED;
    if (start == window.end()) return IMPLODE_OK;
    start = parse_cheapest(codes, window, source, tables, out, start, nullptr, limits).end;
  }
}

}  // namespace quarnelo
