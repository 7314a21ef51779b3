// The table-driven decoder: its entry and its token loop.
//
// A stream is two header bytes (literal mode, dictionary bits) and then tokens
// until the end code. A token is a flag bit: 0 for a literal byte (8 raw bits,
// or a symbol of the literal code in literal mode 1), 1 for a match (a length
// symbol with its extra bits, then, unless the length is the end code, a
// distance symbol and its raw low bits).
//
// Near the end of the input block at hand, where a token could need the input
// callback, tokens are decoded one at a time by the module's bit-serial
// reader, which calls the callback exactly as blast does; so the callbacks
// see the same calls and the leftover is the same.
#include "fast_blast.h"

#include <cstring>

#include "decompress/bit_input.h"
#include "decompress/branch_hints.h"
#include "decompress/decoder_state.h"
#include "decompress/fixed_codes.h"
#include "decompress/huffman.h"
#include "decompress/wide_bits.h"
#include "decompress/window.h"
#include "linear_window.h"
#include "lookup_tables.h"

namespace quarnelo {
namespace fast_decode {
namespace {

// The bit budget of a token on the fast path. A top-up leaves at least 56
// bits held, and a token takes at most 30 (flag, length code, extra bits,
// distance code, low distance bits), so every token starts with at least 26
// bits held: enough for the fields read before the token's own top-up lands
// (the flag and a literal, two raw literals with their flags, or the flag, the
// length code and its extra bits).
constexpr int32_t BITS_AFTER_TOP_UP = WIDE_BITS_AFTER_REFILL;
constexpr int32_t EXTRA_LENGTH_BITS = 8;
constexpr int32_t LOW_DISTANCE_BITS = 6;
constexpr int32_t MAX_TOKEN_BITS =
    1 + LENGTH_LOOKUP_BITS + EXTRA_LENGTH_BITS + DISTANCE_LOOKUP_BITS + LOW_DISTANCE_BITS;
static_assert(MAX_TOKEN_BITS == 30, "the longest token");
static_assert(BITS_AFTER_TOP_UP - MAX_TOKEN_BITS >= 1 + LITERAL_LOOKUP_BITS,
              "a literal is held before the top-up");
static_assert(BITS_AFTER_TOP_UP - MAX_TOKEN_BITS >= 1 + LENGTH_LOOKUP_BITS + EXTRA_LENGTH_BITS,
              "the length fields are held before the top-up");
static_assert(BITS_AFTER_TOP_UP >= MAX_TOKEN_BITS, "a whole token is held after it");
constexpr int32_t RAW_LITERAL_BITS = 1 + 8;  // the flag and the byte
static_assert(2 * RAW_LITERAL_BITS <= MAX_TOKEN_BITS, "two raw literals are held before the top-up");

// The low n bits of bits (n from 0 to 31).
QUARNELO_ALWAYS_INLINE uint32_t low_bits_of(uint64_t bits, uint32_t n) {
  return static_cast<uint32_t>(bits) & ((1u << n) - 1);
}

// Decodes whole tokens while the input block at hand holds enough bytes that
// no token can need the input callback, keeping the bits, the input cursor and
// the window's fill point in registers. Every code is found by one lookup of
// the next bits. Returns a result of blast, or GOING_ON when the block runs
// low; the record is up to date either way.
template <bool coded_literals, uint32_t dictionary_bits>
QUARNELO_ALWAYS_INLINE int32_t run_fast_loop(DecoderState* state,
                                             const LookupTables* tables) {
  WideBits wide = load_wide_bits(state);
  refill_wide_bits(&wide);
  LinearWindow buffer;
  FastWindow window(state, &buffer);
  int32_t result = GOING_ON;
  for (;;) {
    if (QUARNELO_UNLIKELY(wide.available < WIDE_REFILL_BYTES)) break;
    // The flag and the fields up to the distance come from the bits held
    // before the top-up, so that decoding them need not wait for its load.
    const uint64_t held = wide.bits;
    refill_wide_bits(&wide);
    if ((held & 1) != 0) {
      const LengthEntry entry = tables->length[low_bits_of(held >> 1, LENGTH_LOOKUP_BITS)];
      const uint32_t length =
          entry.base + (low_bits_of(held >> 1, entry.field_bits) >> entry.code_bits);
      const int32_t length_field = 1 + entry.field_bits;
      if (QUARNELO_UNLIKELY(length == END_CODE_LENGTH)) {
        drop_wide_bits(&wide, length_field);
        result = BLAST_OK;
        break;
      }
      const uint64_t rest = wide.bits >> length_field;
      const SymbolEntry high = tables->distance[low_bits_of(rest, DISTANCE_LOOKUP_BITS)];
      // Length 2 is the one code of base 2 (it has no extra bits): tested on
      // the entry, the distance's fields do not wait for the length's sum.
      const uint32_t low_bits = entry.base == 2 ? 2 : dictionary_bits;
      const uint32_t distance = (static_cast<uint32_t>(high.symbol) << low_bits) +
                                low_bits_of(rest >> high.code_bits, low_bits) + 1;
      drop_wide_bits(&wide, length_field + high.code_bits + static_cast<int32_t>(low_bits));

      const int32_t step = window.copy_match(distance, length);
      if (QUARNELO_UNLIKELY(step != GOING_ON)) {
        result = step;
        break;
      }
      continue;
    }
    int32_t step;
    if (coded_literals) {
      const SymbolEntry entry = tables->literal[low_bits_of(held >> 1, LITERAL_LOOKUP_BITS)];
      drop_wide_bits(&wide, 1 + entry.code_bits);
      step = window.put_literal(entry.symbol);
    } else {
      // Raw literals come in runs: the token after this one is taken too
      // when it is a literal, without a branch.
      const uint32_t second = static_cast<uint32_t>(~held >> RAW_LITERAL_BITS) & 1;
      const uint32_t pair = low_bits_of(held >> 1, 8) |
                            low_bits_of(held >> (RAW_LITERAL_BITS + 1), 8) << 8;
      drop_wide_bits(&wide, static_cast<int32_t>(1 + second) * RAW_LITERAL_BITS);
      uint32_t past_refused = 0;
      step = window.put_literals(pair, 1 + second, &past_refused);
      if (QUARNELO_UNLIKELY(past_refused != 0)) {
        // The first literal filled a window that was refused: one token at
        // a time, the second would not have been read. Its bits go back.
        wide.bits = wide.bits << RAW_LITERAL_BITS |
                    low_bits_of(held >> RAW_LITERAL_BITS, RAW_LITERAL_BITS);
        wide.count += RAW_LITERAL_BITS;
      }
    }
    if (QUARNELO_UNLIKELY(step != GOING_ON)) {
      result = step;
      break;
    }
  }
  window.leave();
  put_back_wide_bits(wide, state);
  return result;
}

// The fast loop, one for each literal mode and dictionary size (so that the
// low distance bits are a constant), compiled as the target allows and, on
// x86-64, once more with BMI2: most of its steps are shifts by a count held
// in a register and masks of the low bits of a field, which BMI2 does in one
// operation each (shrx, bzhi) where the older forms take several. Chosen when
// a stream starts, by its header and what the processor supports.
using FastLoop = int32_t (*)(DecoderState*, const LookupTables*);

template <bool coded_literals, uint32_t dictionary_bits>
QUARNELO_NOINLINE int32_t decode_tokens_fast(DecoderState* state, const LookupTables* tables) {
  return run_fast_loop<coded_literals, dictionary_bits>(state, tables);
}

// The choice needs the runtime's processor test (__builtin_cpu_supports),
// which the toolchains of these systems provide.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__BMI2__) && \
    (defined(__linux__) || defined(_WIN32) || defined(__FreeBSD__))
template <bool coded_literals, uint32_t dictionary_bits>
__attribute__((target("bmi2"))) QUARNELO_NOINLINE int32_t
decode_tokens_fast_bmi2(DecoderState* state, const LookupTables* tables) {
  return run_fast_loop<coded_literals, dictionary_bits>(state, tables);
}

template <bool coded_literals, uint32_t dictionary_bits>
FastLoop fast_loop_for_processor() {
  return __builtin_cpu_supports("bmi2") ? decode_tokens_fast_bmi2<coded_literals, dictionary_bits>
                                        : decode_tokens_fast<coded_literals, dictionary_bits>;
}
#else
template <bool coded_literals, uint32_t dictionary_bits>
FastLoop fast_loop_for_processor() {
  return decode_tokens_fast<coded_literals, dictionary_bits>;
}
#endif

template <bool coded_literals>
FastLoop choose_fast_loop(uint32_t dictionary_bits) {
  switch (dictionary_bits) {
    case 4: return fast_loop_for_processor<coded_literals, 4>();
    case 5: return fast_loop_for_processor<coded_literals, 5>();
    default: return fast_loop_for_processor<coded_literals, 6>();
  }
}

// Decodes one token with the byte-at-a-time reader, which calls the input
// callback when it needs a byte. The bytes of a token go to the window only
// once the whole token has been read, so that a token cut short by the end of
// the input adds nothing to the output. Returns a result of blast, or
// GOING_ON.
template <bool coded_literals>
int32_t decode_token(DecoderState* state, uint32_t dictionary_bits) {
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

  const uint32_t low_bits = length == 2 ? 2 : dictionary_bits;
  const int32_t high = decode_symbol(state, &distance_table);
  const uint32_t distance =
      (static_cast<uint32_t>(high) << low_bits) +
      static_cast<uint32_t>(take_bits(state, static_cast<int32_t>(low_bits))) + 1;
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
int32_t decode_tokens(DecoderState* state, const LookupTables* tables,
                      uint32_t dictionary_bits) {
  const FastLoop decode_fast = choose_fast_loop<coded_literals>(dictionary_bits);
  for (;;) {
    int32_t result = GOING_ON;
    if (state->input_available >= WIDE_REFILL_BYTES) {
      result = decode_fast(state, tables);
      if (result != GOING_ON) return result;
    }
    result = decode_token<coded_literals>(state, dictionary_bits);
    if (result != GOING_ON) return result;
  }
}

int32_t decode_stream(DecoderState* state, const LookupTables* tables) {
  const int32_t literal_mode = take_bits(state, 8);
  if (state->abandon_point != 0) return BLAST_INPUT_ENDED;
  if (literal_mode > 1) return BLAST_BAD_LITERAL_MODE;
  const int32_t dictionary_bits = take_bits(state, 8);
  if (state->abandon_point != 0) return BLAST_INPUT_ENDED;
  if (dictionary_bits < 4 || dictionary_bits > 6) return BLAST_BAD_DICTIONARY;
  const uint32_t low_bits = static_cast<uint32_t>(dictionary_bits);
  return literal_mode == 1 ? decode_tokens<true>(state, tables, low_bits)
                           : decode_tokens<false>(state, tables, low_bits);
}

}  // namespace
}  // namespace fast_decode

int32_t fast_blast(InputCallback input_callback, void* input_context,
                   OutputCallback output_callback, void* output_context,
                   uint32_t* leftover_count, const uint8_t** leftover_next) {
  using namespace fast_decode;
  const LookupTables* tables = &lookup_tables();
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

  int32_t result = decode_stream(&state, tables);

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

}  // namespace quarnelo
