// dbc_write: a first reading takes the header and the CRC-32, which are then
// written; a second reading goes through the encoder, past the header, and
// is checked to be the same table as the first.
#include "dbc_writer.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "dbf/dbc_layout.h"
#include "dbf/dbf_header.h"
#include "implode_options.h"

namespace quarnelo {
namespace {

// The fixed part of a header and its end byte.
constexpr uint32_t MIN_HEADER_SIZE = DBF_FIXED_SIZE + 1;
// Bytes that hold the header size: 8 and 9.
constexpr uint32_t SIZE_FIELD_END = 10;
// The most bytes dbc_write promises to give its callback at a time.
constexpr uint32_t OUTPUT_CHUNK = 4096;

// zlib's crc32 continues from an earlier value, so starting at 0 gives the same result however the
// reads cut the table.
uint32_t continue_crc(uint32_t crc, const uint8_t* bytes, uint32_t count) {
  return static_cast<uint32_t>(crc32(crc, bytes, count));
}

// What the first reading found.
struct Table {
  // Exactly header_size bytes, freed on every way out of write_dbc.
  std::unique_ptr<uint8_t[]> header;
  uint32_t header_size = 0;
  uint32_t crc = 0;
  uint64_t size = 0;
};

// Reads the table to its end, since the CRC-32 and size cover all of it, but keeps only the
// header. The first 10 bytes are gathered in start[], because the buffer cannot be allocated
// before the size in bytes 8 and 9 is known.
int32_t read_first(const DbcTableReader& reader, Table* table) {
  if (reader.restart == nullptr || reader.restart(reader.context) != 0) {
    return DBC_WRITE_READ_FAILED;
  }
  uint8_t start[SIZE_FIELD_END];
  uint32_t held = 0;  // bytes of the header held, in start[] until its size is known
  for (;;) {
    const uint8_t* bytes = nullptr;
    // A null read counts as an empty table and ends in DBC_WRITE_SHORT_TABLE, so the second
    // reading can call it unchecked.
    const uint32_t count = reader.read == nullptr ? 0 : reader.read(reader.context, &bytes);
    if (count == IMPLODE_READ_FAILED) return DBC_WRITE_READ_FAILED;
    if (count == 0) break;
    table->crc = continue_crc(table->crc, bytes, count);
    table->size += count;
    // Copes with any cut between reads. With a header of 97 bytes and reads of 4, 4 and 200, the
    // third read gives 2 bytes to start[], then 87 to the header, and its other 111 are only
    // counted.
    for (uint32_t i = 0; i < count && (held < SIZE_FIELD_END || held < table->header_size);) {
      if (held < SIZE_FIELD_END) {
        start[held++] = bytes[i++];
        if (held < SIZE_FIELD_END) continue;
        table->header_size = header_size_field(start);
        // Also makes the buffer large enough for the 10 bytes copied from start[].
        if (table->header_size < MIN_HEADER_SIZE) return DBC_WRITE_BAD_HEADER_SIZE;
        // Does not throw, as an exception must not leave dbc_write, which C code may call.
        table->header.reset(new (std::nothrow) uint8_t[table->header_size]);
        if (!table->header) return DBC_WRITE_NO_MEMORY;
        std::memcpy(table->header.get(), start, SIZE_FIELD_END);
      } else {
        const uint32_t n = count - i < table->header_size - held ? count - i
                                                                 : table->header_size - held;
        std::memcpy(table->header.get() + held, bytes + i, n);
        held += n;
        i += n;
      }
    }
  }
  // The first test is needed because header_size is still 0 when the table has fewer than 10
  // bytes.
  if (held < SIZE_FIELD_END || held < table->header_size) return DBC_WRITE_SHORT_TABLE;
  return DBC_WRITE_OK;
}

// Stops at the first refusal, since the callback must not be called again after one.
bool write_all(ImplodeOutputCallback output, void* context, const uint8_t* bytes,
               uint32_t count) {
  while (count > 0) {
    const uint32_t n = count < OUTPUT_CHUNK ? count : OUTPUT_CHUNK;
    if (output == nullptr || output(context, bytes, n) != 0) return false;
    bytes += n;
    count -= n;
  }
  return true;
}

// The second reading, as the encoder's input: the bytes after the header,
// with the CRC-32 and size of all of them.
struct SecondReading {
  const DbcTableReader* reader;
  uint32_t header_left;
  uint32_t crc;
  uint64_t size;
};

// Takes the header off the front of the reading while still counting it in the CRC-32 and size. A
// block that lies wholly in the header is skipped by reading on, because returning a count of 0
// would tell the encoder that the input had ended. With a 97-byte header and reads of 64, the
// first leaves 33 to skip and the second gives the encoder its last 31 bytes.
uint32_t read_records(void* context, const uint8_t** next) {
  SecondReading* reading = static_cast<SecondReading*>(context);
  for (;;) {
    const uint8_t* bytes = nullptr;
    uint32_t count = reading->reader->read(reading->reader->context, &bytes);
    if (count == 0 || count == IMPLODE_READ_FAILED) return count;
    reading->crc = continue_crc(reading->crc, bytes, count);
    reading->size += count;
    if (count <= reading->header_left) {
      reading->header_left -= count;
      continue;
    }
    bytes += reading->header_left;
    count -= reading->header_left;
    reading->header_left = 0;
    *next = bytes;
    return count;
  }
}

int32_t write_dbc(const DbcTableReader& reader, ImplodeOutputCallback output, void* context,
                  const ImplodeOptions* options) {
  // Checked before the table is read or a byte written; it also lets the switch below take any
  // other result of implode as a lack of memory.
  if (check_implode_options(options) != IMPLODE_OK) return DBC_WRITE_BAD_OPTIONS;
  Table table;
  const int32_t first = read_first(reader, &table);
  if (first != DBC_WRITE_OK) return first;

  uint8_t crc[DBC_CHECK_VALUE_SIZE];
  // Lowest byte first: 0x12345678 is written as 78 56 34 12.
  for (uint32_t i = 0; i < DBC_CHECK_VALUE_SIZE; i++) crc[i] = static_cast<uint8_t>(table.crc >> (8 * i));
  if (!write_all(output, context, table.header.get(), table.header_size) ||
      !write_all(output, context, crc, DBC_CHECK_VALUE_SIZE)) {
    return DBC_WRITE_OUTPUT_FAILED;
  }

  // read_first has already made sure that restart is not null.
  if (reader.restart(reader.context) != 0) return DBC_WRITE_READ_FAILED;
  SecondReading second = {&reader, table.header_size, 0, 0};
  switch (implode(read_records, &second, output, context, options)) {
    case IMPLODE_OK:
      break;
    case IMPLODE_OUTPUT_REFUSED:
      return DBC_WRITE_OUTPUT_FAILED;
    case IMPLODE_INPUT_FAILED:
      return DBC_WRITE_READ_FAILED;
    default:  // the options were checked: only the memory can fail
      return DBC_WRITE_NO_MEMORY;
  }
  // The header already written came from the first reading; as the second CRC-32 covers the header
  // too, a change there is noticed as well as one in the records.
  if (second.crc != table.crc || second.size != table.size) return DBC_WRITE_TABLE_CHANGED;
  return DBC_WRITE_OK;
}

}  // namespace
}  // namespace quarnelo

extern "C" int32_t dbc_write(const DbcTableReader* table, ImplodeOutputCallback output_callback,
                             void* output_context, const ImplodeOptions* options) {
  // Only the table is checked here; a null output callback is treated as a refusal by write_all.
  if (table == nullptr) return DBC_WRITE_READ_FAILED;
  return quarnelo::write_dbc(*table, output_callback, output_context, options);
}

extern "C" const char* dbc_write_message(int32_t result) {
  switch (result) {
    case DBC_WRITE_OK:
      return "";
    case DBC_WRITE_OUTPUT_FAILED:
      return "cannot write the .dbc file";
    case DBC_WRITE_READ_FAILED:
      return "cannot read the table";
    case DBC_WRITE_SHORT_TABLE:
      return "the table ends before its header does";
    case DBC_WRITE_BAD_HEADER_SIZE:
      return "the header size of the table is too small for a DBF header";
    case DBC_WRITE_TABLE_CHANGED:
      return "the table changed while it was being compressed";
    case DBC_WRITE_BAD_OPTIONS:
      return "invalid compression options";
    case DBC_WRITE_NO_MEMORY:
      return "not enough memory to compress the table";
    case DBC_WRITE_NOT_SEEKABLE:
      return "the table cannot be read twice: it is not a seekable file";
    default:
      return "unknown result";
  }
}
