// A DBF table compressed into a .dbc file by the library's writer
// (src/compress/dbc_writer.h), read from a file twice (once for the CRC-32,
// once to compress it), with progress reported and interrupts heeded.
#ifndef QUARNELO_DBC_TABLE_COMPRESSION_H
#define QUARNELO_DBC_TABLE_COMPRESSION_H

#include <cstdint>
#include <cstdio>

#include "stream_writer.h"
#include "table_reading.h"

namespace quarnelo::tool {

// Writes the .dbc file of the table in `table` (a file open for reading, from
// its start) to `out`; `best` asks for the smallest file. Returns a result of
// dbc_write (DBC_WRITE_READ_FAILED also after an interrupt).
int32_t compress_table(std::FILE* table, StreamWriter* out, bool best, const ProgressSlot& progress);

}  // namespace quarnelo::tool

#endif
