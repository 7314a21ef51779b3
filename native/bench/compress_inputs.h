// What the encoder's benchmarks compress: the tables of the real .dbc files
// (decompressed once) and generated tables, with in-memory callbacks for
// implode and the .dbc writer and a check that what they write decodes.
#ifndef QUARNELO_NATIVE_BENCH_COMPRESS_INPUTS_H
#define QUARNELO_NATIVE_BENCH_COMPRESS_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "compress/dbc_writer.h"
#include "compress/implode.h"

namespace quarnelo_bench {

struct RealTable {
  std::string name;
  std::vector<uint8_t> table;     // header and records
  uint64_t published_size;        // of the publisher's .dbc file
  uint64_t published_stream;      // of its implode stream
};

// The .dbc files of `folder`, each decoded to its table; exits with a
// message when one does not decode to its stored CRC-32.
std::vector<RealTable> load_real_tables(const std::string& folder);

// Gives a buffer in blocks of at most 1 MiB.
struct MemoryReader {
  const uint8_t* data;
  uint64_t size;
  uint64_t offset;
};
uint32_t read_memory(void* context, const uint8_t** next);
int32_t restart_memory(void* context);

// The context is a uint64_t that receives the number of bytes written.
int32_t count_bytes(void* context, const uint8_t* data, uint32_t count);
// The context is a std::vector<uint8_t> that receives the bytes.
int32_t keep_bytes(void* context, const uint8_t* data, uint32_t count);

// The .dbc file of `table`; exits with a message unless it is written and
// converts back to the table.
std::vector<uint8_t> checked_dbc(const std::string& name, const std::vector<uint8_t>& table,
                                 int level);

// The stream of `data`; exits with a message unless it decodes to the data.
std::vector<uint8_t> checked_stream(const std::string& name, const std::vector<uint8_t>& data,
                                    int level);

}  // namespace quarnelo_bench

#endif
