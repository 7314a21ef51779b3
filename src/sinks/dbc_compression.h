// The ".dbc" writer as a sink of a DBF table file: the table compressed by
// the library's writer (compress/dbc_writer.h), read from a file twice (once
// for the CRC-32, once to compress it), with progress reported and the
// watch's interrupt heeded between blocks.
#ifndef QUARNELO_SINKS_DBC_COMPRESSION_H
#define QUARNELO_SINKS_DBC_COMPRESSION_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "stream_writer.h"
#include "table/table_job.h"

namespace quarnelo {

// Writes the .dbc file of the table in `table` (a file open for reading, from
// its start) to `out`; `best` asks for the smallest file. Returns a result of
// dbc_write (DBC_WRITE_READ_FAILED also when the watch stopped it: see
// watch->going()). The watch must not throw: the writer is C.
int32_t compress_table_file(std::FILE* table, StreamWriter* out, bool best, JobWatch* watch);

// Why the file at `path` cannot be compressed, from its header (it is no
// DBF table, or not a whole one: a .dbc file, say), as a failed outcome
// (for not_a_table, with what the file holds in its table); ok when it can.
JobOutcome uncompressible_reason(const std::string& path);

// What a failed result of the writer means, to be read after the name of
// the input (or, for DBC_WRITE_OUTPUT_FAILED, of the output).
std::string describe_write_result(int32_t result);

// Whether the .dbc file at `path` decodes to a table that matches its
// CRC-32: the check of every file written before it is published.
bool decodes_whole(const std::string& path, JobWatch* watch);

// The whole compression of one DBF table file into `output` ("-" for
// standard output): checked first (uncompressible_reason()), written into a
// scratch folder beside the output (for standard output, in $TMPDIR),
// decoded again and checked against its CRC-32, then published (replacing
// an existing file only when `replace`) or copied out. Failures of the output
// are disk_failure and output_exists, in words read after the output's name;
// the others are read after the input's.
JobOutcome run_compress_job(const std::string& input, const std::string& output, bool best,
                            bool replace, JobWatch* watch);

}  // namespace quarnelo

#endif
