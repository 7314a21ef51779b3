// The default level: one match a position from a few cheap probes
// (match_probes.h), chosen by the bits it saves over literals, with one step
// of lazy evaluation; literals are held back so that a match can reach back
// over them.
#ifndef QUARNELO_COMPRESS_DEFAULT_PARSE_H
#define QUARNELO_COMPRESS_DEFAULT_PARSE_H

#include <cstdint>

#include "encoding_codes.h"
#include "input_window.h"
#include "match_probes.h"
#include "token_output.h"

namespace quarnelo {

// Writes the tokens of the whole input (not the end code). Returns
// IMPLODE_OK, IMPLODE_OUTPUT_REFUSED or IMPLODE_INPUT_FAILED.
int32_t parse_default(const EncodingCodes& codes, InputWindow& window, MatchProbes& probes,
                      TokenOutput& out);

}  // namespace quarnelo

#endif
