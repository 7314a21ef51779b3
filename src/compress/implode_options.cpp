/*
 * Tests the fields in a fixed order, literal mode, dictionary bits, then level, and returns at the
 * first bad one.
 */
#include "implode_options.h"

namespace quarnelo {

int32_t check_implode_options(const ImplodeOptions* options) {
  if (options == nullptr) return IMPLODE_OK;
  if (options->literal_mode != 0 && options->literal_mode != 1) return IMPLODE_BAD_LITERAL_MODE;
  // Zero passes here and is turned into 6 only when the encoder runs.
  if (options->dictionary_bits != 0 &&
      (options->dictionary_bits < 4 || options->dictionary_bits > 6)) {
    return IMPLODE_BAD_DICTIONARY;
  }
  if (options->level != IMPLODE_LEVEL_DEFAULT && options->level != IMPLODE_LEVEL_BEST) {
    return IMPLODE_BAD_LEVEL;
  }
  return IMPLODE_OK;
}

}  // namespace quarnelo
