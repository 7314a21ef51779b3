// Values in Thrift's compact protocol, the encoding of a Parquet file's
// footer, read into a tree and written back. Only what a footer needs is
// kept apart (integers, binaries, lists, structs); every value is written
// back as it was read unless changed.
#ifndef QUARNELO_PARQUET_THRIFT_COMPACT_H
#define QUARNELO_PARQUET_THRIFT_COMPACT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnelo {

// The compact protocol's type codes.
enum ThriftType : uint8_t {
  THRIFT_STOP = 0,
  THRIFT_TRUE = 1,
  THRIFT_FALSE = 2,
  THRIFT_BYTE = 3,
  THRIFT_I16 = 4,
  THRIFT_I32 = 5,
  THRIFT_I64 = 6,
  THRIFT_DOUBLE = 7,
  THRIFT_BINARY = 8,
  THRIFT_LIST = 9,
  THRIFT_SET = 10,
  THRIFT_MAP = 11,
  THRIFT_STRUCT = 12,
};

struct ThriftField;

struct ThriftValue {
  uint8_t type = THRIFT_STOP;  // THRIFT_TRUE stands for both booleans
  int64_t integer = 0;         // byte, i16, i32, i64, and booleans (0 or 1)
  std::string bytes;           // binary, and the 8 bytes of a double
  uint8_t element_type = 0;    // of a list or set; the key's of a map
  uint8_t value_type = 0;      // the value's of a map
  std::vector<ThriftValue> elements;  // list, set; a map's keys and values in turn
  std::vector<ThriftField> fields;    // struct
};

struct ThriftField {
  int16_t id;
  ThriftValue value;
};

// Reads a struct starting at data; false when the bytes are not one. On
// success *used is the number of bytes it took.
bool read_thrift_struct(const uint8_t* data, size_t size, ThriftValue* value, size_t* used);

// Appends the encoding of a struct.
void write_thrift_struct(const ThriftValue& value, std::string* out);

// The field of a struct with this id, or nullptr.
ThriftValue* thrift_field(ThriftValue* structure, int16_t id);

}  // namespace quarnelo

#endif
