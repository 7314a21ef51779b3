/*
 * Feeds blast from one stdio stream and writes its decoded blocks to another, recording in
 * DbcOutput why a block was refused, which convert() checks before blast's result.
 */
#include "dbc_stream.h"

namespace quarnelo {

uint8_t dbc_input_buffer[DBC_INPUT_BUFFER_SIZE];
char dbc_output_buffer[DBC_OUTPUT_BUFFER_SIZE];

uint32_t dbc_read_input(void* input_context, const uint8_t** next) {
  *next = dbc_input_buffer;
  // Each call overwrites the previous bytes, so they must be used up first.
  return static_cast<uint32_t>(std::fread(dbc_input_buffer, 1,
                                          DBC_INPUT_BUFFER_SIZE,
                                          static_cast<std::FILE*>(input_context)));
}

int32_t dbc_write_output(void* output_context, const uint8_t* data,
                         uint32_t count) {
  DbcOutput* output = static_cast<DbcOutput*>(output_context);
  // The limit itself is allowed: with 90 written and a limit of 100, 10 bytes pass and 11 are
  // refused.
  if (output->written + count > output->limit) {
    output->past_limit = true;
    return 1;
  }
  const size_t written = std::fwrite(data, 1, count, output->file);
  output->written += written;
  if (written < count) {
    output->write_failed = true;
    return 1;
  }
  return 0;
}

}  // namespace quarnelo
