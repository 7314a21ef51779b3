// The best level: the whole input in stretches of PARSE_BLOCK positions,
// each parsed to its cheapest in exact bits over the matches of a deep
// binary-tree search (only matches of the longest length are taken as found).
#ifndef QUARNELO_COMPRESS_BEST_PARSE_H
#define QUARNELO_COMPRESS_BEST_PARSE_H

#include <cstdint>

#include "cheapest_parse.h"
#include "encoding_codes.h"
#include "input_window.h"
#include "match_tree.h"
#include "token_output.h"

namespace quarnelo {

// Writes the tokens of the whole input (not the end code). Returns
// IMPLODE_OK, IMPLODE_OUTPUT_REFUSED or IMPLODE_INPUT_FAILED.
int32_t parse_best(const EncodingCodes& codes, InputWindow& window, MatchTree& tree,
                   ParseTables& tables, TokenOutput& out);

}  // namespace quarnelo

#endif
