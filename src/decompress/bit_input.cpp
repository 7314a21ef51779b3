#include "bit_input.h"

namespace quarnelo {

bool refill_input(DecoderState* state) {
  if (state->abandon_point != 0) return false;
  // The callback writes into a local pointer, so that the record's own fields
  // are never stored through an escaped address; this keeps the hot fields in
  // registers inside the token loop.
  const uint8_t* next = nullptr;
  uint32_t count = state->input_callback != nullptr
                       ? state->input_callback(state->input_context, &next)
                       : 0;
  if (count == 0) {
    state->abandon_point = 1;
    state->input_available = 0;
    return false;
  }
  state->input_next = next;
  state->input_available = count;
  return true;
}

}  // namespace quarnelo
