// The layout of a ".dbc" file: the DBF header as it is (its size in bytes
// 8-9), the CRC-32 of the whole decompressed table (header included) as four
// little-endian bytes, then the rest of the table as an implode stream.
#ifndef QUARNELO_DBF_DBC_LAYOUT_H
#define QUARNELO_DBF_DBC_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "dbf_header.h"

namespace quarnelo {

constexpr uint32_t DBC_CHECK_VALUE_SIZE = 4;

// A stored check value of 0 means that the file has none.
constexpr uint32_t DBC_NO_CHECK_VALUE = 0;

// The parts of a whole ".dbc" file held in memory. Pointers point into it.
struct DbcParts {
  const uint8_t* header;
  uint32_t header_size;
  uint32_t stored_crc;
  const uint8_t* stream;
  size_t stream_size;
};

// Splits a ".dbc" file. False when it is too short to hold its header size,
// its header and the check value (the stream may be empty).
inline bool split_dbc(const uint8_t* bytes, size_t size, DbcParts* parts) {
  if (size < 10) return false;
  const uint32_t header_size = header_size_field(bytes);
  if (size < uint64_t{header_size} + DBC_CHECK_VALUE_SIZE) return false;
  parts->header = bytes;
  parts->header_size = header_size;
  parts->stored_crc = read_le32(bytes + header_size);
  parts->stream = bytes + header_size + DBC_CHECK_VALUE_SIZE;
  parts->stream_size = size - header_size - DBC_CHECK_VALUE_SIZE;
  return true;
}

// Whether a file of `file_size` bytes whose header is `header` is a plain DBF
// table rather than a ".dbc" file: it is exactly the declared table, with or
// without its end byte. A ".dbc" file has that size only by a freak of
// chance, since its records are compressed.
inline bool is_plain_table_size(const DbfHeader& header, uint64_t file_size) {
  const uint64_t declared = header.declared_size();
  return file_size == declared || file_size == declared + 1;
}

}  // namespace quarnelo

#endif
