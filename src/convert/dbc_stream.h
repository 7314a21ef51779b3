// The converter's input and output callbacks for blast, over stdio streams.
#ifndef QUARNELO_CONVERT_DBC_STREAM_H
#define QUARNELO_CONVERT_DBC_STREAM_H

#include <cstdint>
#include <cstdio>

namespace quarnelo {

constexpr uint32_t DBC_INPUT_BUFFER_SIZE = 16384;

// The output stream's buffer: large enough that writing costs a system call
// per many windows, not one per window as stdio's default of 4 KiB does.
constexpr size_t DBC_OUTPUT_BUFFER_SIZE = size_t{256} << 10;

// One buffer each for the whole module: only dbc_read_input writes the
// input buffer, and only the output stream the output buffer; their contents
// mean nothing from one conversion to the next.
extern uint8_t dbc_input_buffer[DBC_INPUT_BUFFER_SIZE];
extern char dbc_output_buffer[DBC_OUTPUT_BUFFER_SIZE];

// Input callback; the context is the input FILE. Reads up to 16384 bytes into
// dbc_input_buffer and returns the count; 0 at end of file or on a read error.
uint32_t dbc_read_input(void* input_context, const uint8_t** next);

// The output of one conversion and how far it may go.
struct DbcOutput {
  std::FILE* file;
  uint64_t written;  // bytes handed to the stream so far, header included
  uint64_t limit;    // the most that may be written
  bool past_limit;   // a block was refused because it went past the limit
  bool write_failed; // a block was refused because the stream failed
};

// Output callback; the context is a DbcOutput. Writes the whole block and
// returns 0; refuses it (returns 1, writing nothing) when it would take the
// output past the limit, and returns 1 when fewer bytes were written.
int32_t dbc_write_output(void* output_context, const uint8_t* data,
                         uint32_t count);

}  // namespace quarnelo

#endif
