// The header of a dBase (DBF) table: a fixed part of 32 bytes, then one
// 32-byte descriptor per field, up to a 0x0D byte.
//
// Fixed part (little-endian): byte 0 version; bytes 1-3 last update (years
// since 1900, month, day); bytes 4-7 number of records; bytes 8-9 header size;
// bytes 10-11 record length. A descriptor holds the field name in bytes 0-10
// (NUL-padded), the type letter in byte 11, the length in byte 16 and the
// number of decimals in byte 17. A record starts with a deletion flag byte;
// the fields follow one another from byte 1, each as many bytes as its length.
#ifndef QUARNELO_DBF_DBF_HEADER_H
#define QUARNELO_DBF_DBF_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnelo {

constexpr uint32_t DBF_FIXED_SIZE = 32;
constexpr uint32_t DBF_DESCRIPTOR_SIZE = 32;
constexpr uint8_t DBF_HEADER_END = 0x0D;
constexpr uint8_t DBF_FILE_END = 0x1A;

// Bytes that a table may decode to beyond its declared size (header and
// records) and its end byte before it is taken as damaged: published tables
// end exactly there, or one byte later.
constexpr uint64_t TABLE_SIZE_MARGIN = 4096;

struct DbfField {
  std::string name;   // bytes 0-10 up to the first NUL, as stored (not decoded)
  char type;          // byte 11, such as 'C', 'N', 'F', 'D' or 'L'
  uint32_t offset;    // first byte of the field in a record (1 for the first)
  uint32_t length;    // byte 16
  uint32_t decimals;  // byte 17
};

struct DbfHeader {
  uint8_t version = 0;
  uint8_t update_year = 0;  // years since 1900
  uint8_t update_month = 0;
  uint8_t update_day = 0;
  uint32_t records = 0;
  uint32_t header_size = 0;
  uint32_t record_length = 0;
  std::vector<DbfField> fields;
  // Whether the descriptors end with a 0x0D byte inside the header; a header
  // without it is accepted, its descriptors running to its end.
  bool terminated = false;

  // The table without its end byte: header and records.
  uint64_t declared_size() const {
    return uint64_t{header_size} + uint64_t{records} * record_length;
  }
  // The most a sound table decodes to: declared size, end byte and margin.
  uint64_t size_limit() const { return declared_size() + 1 + TABLE_SIZE_MARGIN; }
};

// Why bytes are not the header of a table.
enum class HeaderProblem {
  none,
  too_short,             // fewer than 32 bytes, or fewer than the header size
  header_size_too_small, // a header size of 0 to 32 cannot hold a descriptor
  no_fields,             // the descriptors end before the first field
  implausible_field,     // a descriptor holds no name, type letter or length
  fields_exceed_record,  // the fields do not fit in the record length
};

// Plain-words reason, for messages: "its header size is too small", ...
const char* describe(HeaderProblem problem);

// Little-endian fields.
inline uint32_t read_le16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
inline uint32_t read_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

// The header size held in bytes 8-9. Needs at least 10 bytes.
inline uint32_t header_size_field(const uint8_t* bytes) { return read_le16(bytes + 8); }

// Parses a whole header: `size` bytes, at least the header size that bytes
// 8-9 give (bytes after it are not looked at). Fills `header` as far as it
// got and returns what is wrong with it, or HeaderProblem::none.
//
// Descriptors are read in 32-byte steps from byte 32 while a whole descriptor
// lies inside the header, up to one whose first byte is 0x0D. A descriptor is
// plausible when its name starts with a byte other than NUL, its type is a
// printable ASCII character and its length is at least 1; field offsets are
// the running sum of the lengths from 1, and the last field must end inside
// the record length.
HeaderProblem parse_dbf_header(const uint8_t* bytes, size_t size, DbfHeader* header);

}  // namespace quarnelo

#endif
