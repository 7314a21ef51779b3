// Large generated .dbc files for the conversion benchmark and the memory peak
// check, written piece by piece so that making one needs far less memory than
// its output.
#ifndef QUARNELO_NATIVE_BENCH_LARGE_DBC_H
#define QUARNELO_NATIVE_BENCH_LARGE_DBC_H

#include <cstdint>
#include <string>

#include "entry_points.h"

namespace quarnelo_bench {

struct DbcFacts {
  uint64_t dbf_size;  // bytes of the .dbf, header included
  uint64_t dbc_size;
  uint32_t crc;       // the stored CRC-32 of the .dbf
};

// Writes to dbc_path the .dbc of a DBF-like table (the records of
// quarnelo_test::dbf_like_table, under one header) of at least dbf_size bytes,
// and, when dbf_path is not empty, the .dbf itself. The records are imploded
// in pieces of about 16 MiB on up to `threads` threads and the pieces' tokens
// joined into one stream, so no match crosses from one piece into the next.
// Throws std::runtime_error on a file error.
DbcFacts write_large_dbc(const std::string& dbc_path,
                         const std::string& dbf_path, uint64_t dbf_size,
                         int literal_mode, int dictionary_bits,
                         unsigned threads);

// Decodes the .dbc at path with the given blast (streaming from the file) and
// checks that header + output has the stored CRC-32. Returns the facts, or
// throws std::runtime_error when decoding fails or the CRC differs.
DbcFacts verify_dbc(const std::string& path, BlastFunction blast_function);

}  // namespace quarnelo_bench

#endif
