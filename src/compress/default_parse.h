// The default level. Where matches are long, lazy evaluation: at each token
// the match that saves the most bits over literals, unless the next position
// has one that saves more. Where they are short, which is where choices among
// literals and matches of 2 to 15 bytes decide the size, the cheapest parse
// in exact bits (cheapest_parse.h), up to the next long match.
#ifndef QUARNELO_COMPRESS_DEFAULT_PARSE_H
#define QUARNELO_COMPRESS_DEFAULT_PARSE_H

#include <cstdint>

#include "cheapest_parse.h"
#include "encoding_codes.h"
#include "input_window.h"
#include "match_chains.h"
#include "token_output.h"

namespace quarnelo {

// Writes the tokens of the whole input (not the end code). Returns
// IMPLODE_OK, IMPLODE_OUTPUT_REFUSED or IMPLODE_INPUT_FAILED.
int32_t parse_default(const EncodingCodes& codes, InputWindow& window, MatchChains& chains,
                      ParseTables& tables, TokenOutput& out);

}  // namespace quarnelo

#endif
