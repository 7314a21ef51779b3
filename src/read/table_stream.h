// Streaming a table out of a ".dbc" or plain ".dbf" file: the header, then
// the table's bytes after it as they are decompressed, with the stored CRC-32
// checked on the way and the table's size held to what its header declares.
// No temporary file, and memory that does not grow with the table.
#ifndef QUARNELO_READ_TABLE_STREAM_H
#define QUARNELO_READ_TABLE_STREAM_H

#include <cstddef>
#include <cstdint>

#include "byte_source.h"
#include "dbf/content_kind.h"
#include "dbf/dbf_header.h"

namespace quarnelo {

enum class TableFormat {
  detect,  // a plain table when the source's size is exactly that of the
           // declared table (with or without end byte), else ".dbc"
  dbc,
  dbf,
};

struct TableOptions {
  TableFormat format = TableFormat::detect;
  // Compare the CRC-32 of the decompressed table with the stored one (a
  // stored 0 means none, and is not compared).
  bool verify = true;
  // The CRC-32 is taken by the caller, of the header and body bytes that the
  // sink is given, and compared by compare_crc() once the stream is read: a
  // whole table that ought to be compared is left `ok` with crc_pending set.
  // (A caller that runs the sink on another thread takes it there.)
  bool crc_elsewhere = false;
};

// What receives the table. Every method returns false to stop the stream
// (stream_table() then returns TableStatus::stopped).
class TableSink {
 public:
  virtual ~TableSink() = default;
  // The header, parsed, and its raw bytes; called once, before any body.
  virtual bool header(const DbfHeader& header, const uint8_t* raw, size_t size) = 0;
  // The table's bytes after the header, in order, in blocks of up to
  // TABLE_BLOCK_SIZE bytes: the records, then the end byte and whatever
  // else the table holds, up to the size limit of its header.
  virtual bool body(const uint8_t* data, size_t size) = 0;
  // Called after about every PROGRESS_STEP bytes of input, with the bytes of
  // input used so far.
  virtual bool progress(uint64_t input_used) {
    (void)input_used;
    return true;
  }
};

constexpr size_t TABLE_BLOCK_SIZE = 256 * 1024;
constexpr uint64_t PROGRESS_STEP = 256 * 1024;

enum class TableStatus {
  ok,
  stopped,            // the sink returned false
  read_failed,        // the source failed (see TableOutcome::system_error)
  not_a_table,        // no DBF header (see header_problem and content)
  truncated,          // the compressed stream ends before its end code: an
                      // incomplete download
  damaged,            // the compressed stream holds bad data
  too_long,           // the table decodes past its header's size limit
  incomplete,         // the table ends before the records its header promises
  checksum_mismatch,  // the table does not match its stored CRC-32
};

struct TableOutcome {
  TableStatus status = TableStatus::ok;
  TableFormat format = TableFormat::detect;  // dbc or dbf once known
  HeaderProblem header_problem = HeaderProblem::none;
  ContentKind content = ContentKind::unknown;  // for not_a_table
  DbfHeader header;
  uint64_t table_size = 0;   // bytes of the table seen, header included
  uint64_t input_used = 0;   // bytes taken from the source
  uint32_t stored_crc = 0;   // for ".dbc"
  uint32_t computed_crc = 0; // of the table seen, when checked
  bool crc_checked = false;
  bool crc_pending = false;    // read with crc_elsewhere: compare_crc() is to be called
  int32_t decoder_result = 0;  // the decoder's result (as blast's), for ".dbc"
  int system_error = 0;        // errno, for read_failed
  // Read as a plain table whose size is not that of its declared table, it
  // starts as a ".dbc" does after its header: a check value, then the two
  // bytes of an implode stream's header.
  bool looks_compressed = false;
};

// Reads a table from `source` into `sink`.
//
// A ".dbc" stream is decoded by fast_blast (as blast decodes it); one that decodes past the header's
// size limit is stopped there (too_long). When the whole table has been read
// (not stopped): fewer bytes than the declared table is `incomplete` (checked
// before the CRC and whatever `verify` says), then a CRC mismatch is
// `checksum_mismatch`. A stream that ends early is `truncated` rather than
// `damaged`; both are reported after the sink has had every byte decoded
// before the failure.
TableOutcome stream_table(ByteSource* source, const TableOptions& options,
                          TableSink* sink);

// For a stream read with crc_elsewhere: compares `crc`, taken of the table's
// bytes, with the stored CRC-32 when crc_pending says so.
void compare_crc(TableOutcome* outcome, uint32_t crc);

// The format of a table whose header is `header`, read from a source of
// `source_size` bytes: `asked`, or when that is `detect`, a plain table if
// the source is exactly the declared table (with or without its end byte),
// else ".dbc" (also when the size is not known).
TableFormat settle_format(TableFormat asked, const DbfHeader& header, uint64_t source_size);

// Plain words for a status, for messages.
const char* describe(TableStatus status);

}  // namespace quarnelo

#endif
