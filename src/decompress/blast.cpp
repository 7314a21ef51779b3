// The entry of the decoder and its token loop.
//
// A stream is two header bytes (literal mode, dictionary bits) and then tokens
// until the end code. A token is a flag bit: 0 for a literal byte (8 raw bits,
// or a symbol of the literal code in literal mode 1), 1 for a match (a length
// symbol with its extra bits, then, unless the length is the end code, a
// distance symbol and its raw low bits).
#include "blast.h"

#include <cstring>

#include "bit_input.h"
#include "decoder_state.h"
#include "fixed_codes.h"
#include "huffman.h"
#include "wide_bits.h"
#include "window.h"

// Branch hints for the token loop: the rare exits are laid out out of line.
#if defined(__GNUC__) || defined(__clang__)
#define QUARNELO_LIKELY(x) __builtin_expect(!!(x), 1)
#define QUARNELO_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define QUARNELO_LIKELY(x) (x)
#define QUARNELO_UNLIKELY(x) (x)
#endif

namespace quarnelo {
namespace {

// Marks that the fast path stopped only because too few input bytes are at
// hand; no result of blast has this value.
constexpr int32_t LOW_INPUT = 100;

// Decodes whole tokens while the input block at hand holds enough bytes that
// no token can need the input callback, keeping the bits, the input cursor and
// the window fill in registers. Returns a result of blast, or LOW_INPUT when
// the block runs low; the record is up to date either way.
template <bool coded_literals>
int32_t decode_tokens_fast(DecoderState* state, int32_t dictionary_bits) {
  WideBits wide = load_wide_bits(state);
  uint8_t* const window = state->window;
  uint32_t fill = state->window_fill;
  // Copies of what the loop reads for every token, kept out of memory that
  // the window's stores might alias.
  bool flushed = state->before_first_flush == 0;
  const int16_t* const distance_symbols = distance_table.sorted_symbols;
  const int16_t* const literal_symbols = literal_table.sorted_symbols;
  int32_t result = LOW_INPUT;
  for (;;) {
    // Topping up before every token costs less than a branch on the count.
    if (QUARNELO_UNLIKELY(wide.available < WIDE_REFILL_BYTES)) break;
    refill_wide_bits(&wide);
    if (take_wide_bits(&wide, 1) == 0) {
      const int32_t literal =
          coded_literals
              ? literal_symbols[decode_wide_slot<MAX_CODE_BITS>(&wide, &literal_limits)]
              : take_wide_bits(&wide, 8);
      window[fill++] = static_cast<uint8_t>(literal);
      if (QUARNELO_UNLIKELY(fill == WINDOW_SIZE)) {
        state->window_fill = fill;
        if (!hand_over_full_window(state)) {
          result = BLAST_OUTPUT_REFUSED;
          break;
        }
        fill = 0;
        flushed = true;
      }
      continue;
    }

    const LengthOfSlot length_code =
        length_of_slot[decode_wide_slot<7>(&wide, &length_limits)];
    const int32_t length =
        length_code.base + take_wide_bits(&wide, length_code.extra_bits);
    if (QUARNELO_UNLIKELY(length == END_CODE_LENGTH)) {
      result = BLAST_OK;
      break;
    }
    const int32_t low_bits = length == 2 ? 2 : dictionary_bits;
    const int32_t high = distance_symbols[decode_wide_slot<8>(&wide, &distance_limits)];
    const uint32_t distance = (static_cast<uint32_t>(high) << low_bits) +
                              static_cast<uint32_t>(take_wide_bits(&wide, low_bits)) + 1;
    // The common case: the window does not fill up, and the source lies in
    // one piece either in the bytes written since the last hand-over or in
    // the older bytes after them that are still in the window.
    const uint32_t count = static_cast<uint32_t>(length);
    const uint32_t source = (fill - distance) & (WINDOW_SIZE - 1);
    const bool in_reach = (distance <= fill) | flushed;
    if (QUARNELO_LIKELY((fill + count < WINDOW_SIZE) & (source + count <= WINDOW_SIZE) &
                        in_reach)) {
      copy_chunk(window, fill, distance, count);
      fill += count;
      continue;
    }
    state->window_fill = fill;
    if (!flushed && distance > fill) {
      result = BLAST_BAD_DISTANCE;
      break;
    }
    if (!copy_match(state, distance, count)) {
      result = BLAST_OUTPUT_REFUSED;
      break;
    }
    fill = state->window_fill;
    flushed = state->before_first_flush == 0;
  }
  state->window_fill = fill;
  put_back_wide_bits(wide, state);
  return result;
}

// Decodes one token with the byte-at-a-time reader, which calls the input
// callback when it needs a byte. The bytes of a token go to the window only
// once the whole token has been read, so that a token cut short by the end of
// the input adds nothing to the output. Returns a result of blast, or
// LOW_INPUT to go on.
template <bool coded_literals>
int32_t decode_token(DecoderState* state, int32_t dictionary_bits) {
  if (take_bits(state, 1) == 0) {
    const int32_t literal = coded_literals
                                ? decode_symbol(state, &literal_table)
                                : take_bits(state, 8);
    if (state->abandon_point != 0) return BLAST_INPUT_ENDED;
    state->window[state->window_fill++] = static_cast<uint8_t>(literal);
    if (state->window_fill == WINDOW_SIZE && !hand_over_full_window(state)) {
      return BLAST_OUTPUT_REFUSED;
    }
    return LOW_INPUT;
  }

  // The fixed codes are complete, so a symbol is always found.
  const int32_t length_symbol = decode_symbol(state, &length_table);
  const int32_t length = length_base[length_symbol] +
                         take_bits(state, length_extra_bits[length_symbol]);
  if (state->abandon_point != 0) return BLAST_INPUT_ENDED;
  if (length == END_CODE_LENGTH) return BLAST_OK;

  const int32_t low_bits = length == 2 ? 2 : dictionary_bits;
  const int32_t high = decode_symbol(state, &distance_table);
  const uint32_t distance = (static_cast<uint32_t>(high) << low_bits) +
                            static_cast<uint32_t>(take_bits(state, low_bits)) + 1;
  if (state->abandon_point != 0) return BLAST_INPUT_ENDED;
  if (state->before_first_flush != 0 && distance > state->window_fill) {
    return BLAST_BAD_DISTANCE;
  }
  if (!copy_match(state, distance, static_cast<uint32_t>(length))) {
    return BLAST_OUTPUT_REFUSED;
  }
  return LOW_INPUT;
}

// Decodes tokens until the end code or a failure: on the fast path while the
// block at hand is long enough, else one token at a time.
template <bool coded_literals>
int32_t decode_tokens(DecoderState* state, int32_t dictionary_bits) {
  for (;;) {
    int32_t result = LOW_INPUT;
    if (state->input_available >= WIDE_REFILL_BYTES) {
      result = decode_tokens_fast<coded_literals>(state, dictionary_bits);
      if (result != LOW_INPUT) return result;
    }
    result = decode_token<coded_literals>(state, dictionary_bits);
    if (result != LOW_INPUT) return result;
  }
}

int32_t decode_stream(DecoderState* state) {
  const int32_t literal_mode = take_bits(state, 8);
  if (state->abandon_point != 0) return BLAST_INPUT_ENDED;
  if (literal_mode > 1) return BLAST_BAD_LITERAL_MODE;
  const int32_t dictionary_bits = take_bits(state, 8);
  if (state->abandon_point != 0) return BLAST_INPUT_ENDED;
  if (dictionary_bits < 4 || dictionary_bits > 6) return BLAST_BAD_DICTIONARY;
  return literal_mode == 1 ? decode_tokens<true>(state, dictionary_bits)
                           : decode_tokens<false>(state, dictionary_bits);
}

}  // namespace
}  // namespace quarnelo

extern "C" int32_t blast(InputCallback input_callback, void* input_context,
                         OutputCallback output_callback, void* output_context,
                         uint32_t* leftover_count,
                         const uint8_t** leftover_next) {
  using namespace quarnelo;
  DecoderState state;
  // The short match copies read whole words of the window and keep the bytes
  // after the match as they were; those bytes must have a value even before
  // any output has reached them.
  std::memset(state.window, 0, sizeof state.window);
  state.input_callback = input_callback;
  state.input_context = input_context;
  state.input_next = nullptr;
  state.input_available = 0;
  if (leftover_count != nullptr && *leftover_count != 0 &&
      leftover_next != nullptr) {
    state.input_available = *leftover_count;
    state.input_next = *leftover_next;
  }
  state.bit_buffer = 0;
  state.bit_count = 0;
  state.abandon_point = 0;
  state.output_callback = output_callback;
  state.output_context = output_context;
  state.window_fill = 0;
  state.before_first_flush = 1;

  ensure_tables_built();
  int32_t result = decode_stream(&state);

  // Whole bytes not used go back to the caller; the pending bits belong to a
  // byte already taken.
  if (leftover_count != nullptr) *leftover_count = state.input_available;
  if (leftover_next != nullptr) {
    *leftover_next = state.input_available != 0 ? state.input_next : nullptr;
  }
  if (result != BLAST_OUTPUT_REFUSED && state.window_fill != 0) {
    const bool delivered =
        output_callback != nullptr &&
        output_callback(output_context, state.window, state.window_fill) == 0;
    if (!delivered && result == BLAST_OK) result = BLAST_OUTPUT_REFUSED;
  }
  return result;
}
