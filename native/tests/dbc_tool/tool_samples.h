// Small tables for the tool's tests, as .dbf and .dbc bytes, and .dbc files
// damaged in each way the tool must name.
#ifndef QUARNELO_NATIVE_TESTS_DBC_TOOL_TOOL_SAMPLES_H
#define QUARNELO_NATIVE_TESTS_DBC_TOOL_TOOL_SAMPLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "dbf_builder.h"

namespace quarnelo_test {

// A table of `records` records: a code, a name, a count and a date.
DbfBuilder small_table(uint32_t records);

// The .dbc file of a table (literal mode 0, 6 dictionary bits, true CRC).
std::vector<uint8_t> dbc_of(const DbfBuilder& table);

// A .dbc file with something wrong, and words that what the tool says of
// it must hold.
struct DamagedFile {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string said;
};
std::vector<DamagedFile> damaged_files();

// The same bytes with the stored CRC-32 replaced (0: none).
std::vector<uint8_t> with_stored_crc(std::vector<uint8_t> dbc, uint32_t crc);

}  // namespace quarnelo_test

#endif
