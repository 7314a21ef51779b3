// The converter's input and output callbacks for blast, over stdio streams.
#ifndef QUARNELO_CONVERT_DBC_STREAM_H
#define QUARNELO_CONVERT_DBC_STREAM_H

#include <cstdint>

namespace quarnelo {

constexpr uint32_t DBC_INPUT_BUFFER_SIZE = 16384;

// One buffer for the whole module: only dbc_read_input writes it, and its
// contents mean nothing from one conversion to the next.
extern uint8_t dbc_input_buffer[DBC_INPUT_BUFFER_SIZE];

// Input callback; the context is the input FILE. Reads up to 16384 bytes into
// dbc_input_buffer and returns the count; 0 at end of file or on a read error.
uint32_t dbc_read_input(void* input_context, const uint8_t** next);

// Output callback; the context is the output FILE. Writes the whole block and
// returns 1 when fewer bytes were written, else 0.
int32_t dbc_write_output(void* output_context, const uint8_t* data,
                         uint32_t count);

}  // namespace quarnelo

#endif
