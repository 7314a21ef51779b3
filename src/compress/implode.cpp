#include "implode.h"

#include <memory>
#include <new>

#include "cheapest_parse.h"
#include "default_parse.h"
#include "encoding_codes.h"
#include "implode_options.h"
#include "input_window.h"
#include "match_probes.h"
#include "match_sources.h"
#include "match_tree.h"
#include "token_output.h"

namespace quarnelo {
namespace {

// The best level: the whole input in stretches of PARSE_BLOCK positions,
// each parsed to its cheapest in exact bits over the matches of a deep
// binary-tree search (only matches of the longest length are taken as
// found). Writes the tokens of the whole input (not the end code); returns
// IMPLODE_OK, IMPLODE_OUTPUT_REFUSED or IMPLODE_INPUT_FAILED.
int32_t parse_best(const EncodingCodes& codes, InputWindow& window, MatchTree& tree,
                   ParseTables& tables, TokenOutput& out) {
  TreeSource source(tree);
  const StretchLimits limits = {UINT32_MAX, MAX_MATCH_LENGTH};
  uint64_t start = 0;
  for (;;) {
    if (!window.fill(start, PARSE_BLOCK + MAX_MATCH_LENGTH)) return IMPLODE_INPUT_FAILED;
    if (out.refused()) return IMPLODE_OUTPUT_REFUSED;
    if (start == window.end()) return IMPLODE_OK;
    start = parse_cheapest(codes, window, source, tables, out, start, nullptr, limits).end;
  }
}


// Everything one call works with but the match finder, in one allocation.
struct Encoder {
  Encoder(uint32_t literal_mode, uint32_t dictionary_bits, ImplodeInputCallback input,
          void* input_context, ImplodeOutputCallback output, void* output_context)
      : window(input, input_context), out(codes, output, output_context) {
    build_encoding_codes(literal_mode, dictionary_bits, &codes);
  }
  EncodingCodes codes;
  InputWindow window;
  TokenOutput out;
  ParseTables tables;
};

int32_t run(const ImplodeOptions& options, ImplodeInputCallback input_callback,
            void* input_context, ImplodeOutputCallback output_callback, void* output_context) {
  const uint32_t literal_mode = static_cast<uint32_t>(options.literal_mode);
  const uint32_t dictionary_bits =
      options.dictionary_bits == 0 ? 6 : static_cast<uint32_t>(options.dictionary_bits);
  const uint32_t max_distance = 64u << dictionary_bits;

  std::unique_ptr<Encoder> encoder(new (std::nothrow) Encoder(
      literal_mode, dictionary_bits, input_callback, input_context, output_callback,
      output_context));
  if (!encoder) return IMPLODE_NO_MEMORY;
  int32_t parsed;
  if (options.level == IMPLODE_LEVEL_BEST) {
    std::unique_ptr<MatchTree> tree(new (std::nothrow) MatchTree(max_distance));
    if (!tree) return IMPLODE_NO_MEMORY;
    encoder->out.header(literal_mode);
    parsed = parse_best(encoder->codes, encoder->window, *tree, encoder->tables, encoder->out);
  } else {
    std::unique_ptr<MatchProbes> probes(new (std::nothrow) MatchProbes(max_distance));
    if (!probes) return IMPLODE_NO_MEMORY;
    encoder->out.header(literal_mode);
    parsed = parse_default(encoder->codes, encoder->window, *probes, encoder->out);
  }
  if (parsed != IMPLODE_OK) return parsed;
  return encoder->out.finish() ? IMPLODE_OK : IMPLODE_OUTPUT_REFUSED;
}

}  // namespace
}  // namespace quarnelo

extern "C" int32_t implode(ImplodeInputCallback input_callback, void* input_context,
                           ImplodeOutputCallback output_callback, void* output_context,
                           const ImplodeOptions* options) {
  const ImplodeOptions chosen = options != nullptr ? *options : ImplodeOptions{0, 0, 0};
  const int32_t checked = quarnelo::check_implode_options(&chosen);
  if (checked != IMPLODE_OK) return checked;
  return quarnelo::run(chosen, input_callback, input_context, output_callback, output_context);
}
