/*
 * Reads the start of a source into one buffer, then takes the header, the format and the stored
 * CRC-32 from those same bytes.
 */
#include "table_inspect.h"

#include <vector>

#include "dbf/dbc_layout.h"

namespace quarnelo {

TableInspection inspect_table(ByteSource* source, TableFormat format) {
  TableInspection inspection;
  inspection.file_size = source->size();
  // The largest header and the check value after it.
  std::vector<uint8_t> bytes(65535 + DBC_CHECK_VALUE_SIZE);
  size_t got = 0;
  while (got < bytes.size()) {
    const size_t read = source->read(bytes.data() + got, bytes.size() - got);
    // A read of 0 means the end or a failure, so error() is asked after the loop.
    if (read == 0) break;
    got += read;
  }
  if (source->error() != 0) {
    inspection.system_error = source->error();
    return inspection;
  }
  // Only `got` bytes count: after a short file the buffer still holds its zero filling.
  inspection.problem = parse_dbf_header(bytes.data(), got, &inspection.header);
  if (inspection.problem != HeaderProblem::none) {
    inspection.content = identify_content(bytes.data(), got);
    return inspection;
  }
  format = settle_format(format, inspection.header, inspection.file_size);
  inspection.format = format;
  const uint32_t header_size = inspection.header.header_size;
  // A file that ends inside the check value leaves has_stored_crc false.
  if (format == TableFormat::dbc && got >= uint64_t{header_size} + DBC_CHECK_VALUE_SIZE) {
    inspection.has_stored_crc = true;
    inspection.stored_crc = read_le32(bytes.data() + header_size);
  }
  return inspection;
}

}  // namespace quarnelo
