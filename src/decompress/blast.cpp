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
#include "branch_hints.h"
#include "decoder_state.h"
#include "fast_window.h"
#include "fixed_codes.h"
#include "huffman.h"
#include "wide_bits.h"
#include "window.h"

namespace quarnelo {
namespace {

// The bit budget of a token on the fast path. A top-up leaves at least 56
// bits held, and a token takes at most 30 (flag, length code, extra bits,
// distance code, low distance bits), so every token starts with at least 26
// bits held: enough for the fields read before the token's own top-up lands
// (the flag and a literal, or the flag, the length code and its extra bits).
constexpr int32_t BITS_AFTER_TOP_UP = WIDE_BITS_AFTER_REFILL;
constexpr int32_t LENGTH_CODE_BITS = 7;
constexpr int32_t EXTRA_LENGTH_BITS = 8;
constexpr int32_t DISTANCE_CODE_BITS = 8;
constexpr int32_t LOW_DISTANCE_BITS = 6;
constexpr int32_t MAX_TOKEN_BITS =
    1 + LENGTH_CODE_BITS + EXTRA_LENGTH_BITS + DISTANCE_CODE_BITS + LOW_DISTANCE_BITS;
static_assert(MAX_TOKEN_BITS == 30, "the longest token");
static_assert(BITS_AFTER_TOP_UP - MAX_TOKEN_BITS >= 1 + MAX_CODE_BITS,
              "a literal is held before the top-up");
static_assert(BITS_AFTER_TOP_UP - MAX_TOKEN_BITS >= 1 + LENGTH_CODE_BITS + EXTRA_LENGTH_BITS,
              "the length fields are held before the top-up");
static_assert(BITS_AFTER_TOP_UP >= MAX_TOKEN_BITS, "a whole token is held after it");

// Decodes whole tokens while the input block at hand holds enough bytes that
// no token can need the input callback, keeping the bits, the input cursor and
// the window's fill point in registers. Returns a result of blast, or GOING_ON
// when the block runs low; the record is up to date either way.
template <bool coded_literals>
int32_t decode_tokens_fast(DecoderState* state, int32_t dictionary_bits) {
  WideBits wide = load_wide_bits(state);
  refill_wide_bits(&wide);
  PreviousWindow previous;
  FastWindow window(state, &previous);
  // Copies of what the loop reads for every token, kept out of memory that
  // the window's stores might alias.
  const int16_t* const distance_symbols = distance_table.sorted_symbols;
  const int16_t* const literal_symbols = literal_table.sorted_symbols;
  int32_t result = GOING_ON;
  for (;;) {
    if (QUARNELO_UNLIKELY(wide.available < WIDE_REFILL_BYTES)) break;
    // The flag and the fields up to the distance come from the bits held
    // before the top-up, so that decoding them need not wait for its load.
    const uint64_t held = wide.bits;
    refill_wide_bits(&wide);
    if ((held & 1) != 0) {
      // The extra bits follow from the code's first seven bits alone, so that
      // where the distance starts is known without a table lookup.
      const CodePrefix length_prefix =
          read_code_prefix<LENGTH_CODE_BITS>(held >> 1, &length_limits);
      const int32_t extra_bits = extra_bits_of_prefix(length_prefix.code);
      const int32_t length_field = 1 + length_prefix.length + extra_bits;
      const int32_t length =
          length_of_slot[slot_of_prefix<LENGTH_CODE_BITS>(length_prefix, &length_limits)].base +
          static_cast<int32_t>((held >> (1 + length_prefix.length)) & ((1u << extra_bits) - 1));
      if (QUARNELO_UNLIKELY(length == END_CODE_LENGTH)) {
        drop_wide_bits(&wide, length_field);
        result = BLAST_OK;
        break;
      }
      const uint64_t rest = wide.bits >> length_field;
      const CodePrefix distance_prefix = read_code_prefix<DISTANCE_CODE_BITS>(rest, &distance_limits);
      const int32_t low_bits = length == 2 ? 2 : dictionary_bits;
      const int32_t high =
          distance_symbols[slot_of_prefix<DISTANCE_CODE_BITS>(distance_prefix, &distance_limits)];
      const uint32_t distance =
          (static_cast<uint32_t>(high) << low_bits) +
          static_cast<uint32_t>((rest >> distance_prefix.length) & ((1u << low_bits) - 1)) + 1;
      drop_wide_bits(&wide, length_field + distance_prefix.length + low_bits);

      const int32_t step = window.copy_match(distance, static_cast<uint32_t>(length));
      if (QUARNELO_UNLIKELY(step != GOING_ON)) {
        result = step;
        break;
      }
      continue;
    }
    int32_t literal;
    if (coded_literals) {
      const CodePrefix prefix = read_code_prefix<MAX_CODE_BITS>(held >> 1, &literal_limits);
      literal = literal_symbols[slot_of_prefix<MAX_CODE_BITS>(prefix, &literal_limits)];
      drop_wide_bits(&wide, 1 + prefix.length);
    } else {
      literal = static_cast<int32_t>((held >> 1) & 0xff);
      drop_wide_bits(&wide, 9);
    }
    const int32_t step = window.put_literal(static_cast<uint8_t>(literal));
    if (QUARNELO_UNLIKELY(step != GOING_ON)) {
      result = step;
      break;
    }
  }
  window.leave();
  put_back_wide_bits(wide, state);
  return result;
}

// Decodes one token with the byte-at-a-time reader, which calls the input
// callback when it needs a byte. The bytes of a token go to the window only
// once the whole token has been read, so that a token cut short by the end of
// the input adds nothing to the output. Returns a result of blast, or
// GOING_ON.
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
    return GOING_ON;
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
  return GOING_ON;
}

// Decodes tokens until the end code or a failure: on the fast path while the
// block at hand is long enough, else one token at a time.
template <bool coded_literals>
int32_t decode_tokens(DecoderState* state, int32_t dictionary_bits) {
  for (;;) {
    int32_t result = GOING_ON;
    if (state->input_available >= WIDE_REFILL_BYTES) {
      result = decode_tokens_fast<coded_literals>(state, dictionary_bits);
      if (result != GOING_ON) return result;
    }
    result = decode_token<coded_literals>(state, dictionary_bits);
    if (result != GOING_ON) return result;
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
  // Block copies read up to a block past a match's source, into bytes that no
  // output may have reached yet; those bytes must have a value all the same.
  std::memset(state.window, 0, sizeof state.window);
  state.input_callback = input_callback;
  state.input_context = input_context;
  state.input_next = nullptr;
  state.input_available = 0;
  if (leftover_count != nullptr && *leftover_count != 0 &&
      leftover_next != nullptr && *leftover_next != nullptr) {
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
