// What went wrong with an input, in plain words that follow its name
// ("FILE: is incomplete: ..."), as the R package words its errors.
#ifndef QUARNELO_DBC_FAILURE_TEXT_H
#define QUARNELO_DBC_FAILURE_TEXT_H

#include <cstdint>
#include <string>

#include "table_reading.h"

namespace quarnelo::tool {

// Why a reading failed; empty when it succeeded. A target's own failure is
// for the caller to word. `file_size` is the input's size, or UNKNOWN_SIZE.
std::string describe_failure(const TableReading& reading, uint64_t file_size);

// Why bytes that should start a table do not.
std::string describe_not_a_table(HeaderProblem problem, ContentKind content);

// Why an output failed: a write (with its errno), or the scratch folder.
std::string write_failure(int error);
std::string scratch_failure(int error);

// The warning for an input whose text-mode damage was undone.
std::string repair_warning();

// A count with thousands separated by commas: 17,482.
std::string format_count(uint64_t count);

// Eight hexadecimal digits, as the R package shows a CRC-32.
std::string format_crc(uint32_t crc);

}  // namespace quarnelo::tool

#endif
