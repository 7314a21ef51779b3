// What a file holds, from its first bytes alone: whether it is a ".dbc" or a
// plain DBF table, its header and, for a ".dbc", the stored CRC-32. Nothing
// is decompressed.
#ifndef QUARNELO_READ_TABLE_INSPECT_H
#define QUARNELO_READ_TABLE_INSPECT_H

#include <cstdint>

#include "byte_source.h"
#include "dbf/content_kind.h"
#include "dbf/dbf_header.h"
#include "table_stream.h"

namespace quarnelo {

struct TableInspection {
  TableFormat format = TableFormat::detect;  // dbc or dbf when the header is sound
  HeaderProblem problem = HeaderProblem::none;
  ContentKind content = ContentKind::unknown;  // when the header is not sound
  DbfHeader header;
  uint64_t file_size = UNKNOWN_SIZE;
  bool has_stored_crc = false;  // a ".dbc" long enough to hold it
  uint32_t stored_crc = 0;
  int system_error = 0;  // errno when the file could not be read
};

// Inspects a source from its start, reading at most the largest header and
// the check value after it; `format` forces the format (detect: by the
// source's size, see is_plain_table_size(); ".dbc" when the size is not
// known).
TableInspection inspect_table(ByteSource* source, TableFormat format);

}  // namespace quarnelo

#endif
