/*
 * dbc2dbf: converts a ".dbc" file (a DBF header, a four-byte check value, and
 * the rest of the DBF file as an implode stream) into the ".dbf" file.
 *
 * The arguments follow R's .C convention: each points to the first element of
 * a vector, and only element 0 is used.
 *   input_path[0], output_path[0]: the two paths, only read;
 *   status[0]: set to the outcome, one of the statuses below;
 *   message[0]: set to point at the status's fixed English text in static
 *     storage, the empty text on success; nothing passed in is written, freed
 *     or kept.
 *
 * A header of at least 12 bytes declares its table: header size plus records
 * (bytes 4-7) times record length (bytes 10-11). The decoded table may exceed
 * that by the 0x1A end byte and at most 4096 bytes more; past that the output
 * stops (status 10), which bounds what a damaged file can write. A shorter
 * header declares nothing, and its decoded size is not checked.
 *
 * The check value is not verified. Once the output has been opened it is never
 * removed, also after a failure. Conversions share one input buffer and one
 * output buffer, so they must not run at the same time in one process.
 *
 * This header is usable from C and from C++.
 */
#ifndef QUARNELO_CONVERT_DBC2DBF_H
#define QUARNELO_CONVERT_DBC2DBF_H

#include "../decompress/blast.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses of dbc2dbf, with their messages. */
enum {
  DBC2DBF_OK = 0,                  /* "" */
  DBC2DBF_CANNOT_OPEN_INPUT = 1,   /* "cannot open input .dbc file" */
  /* "cannot open output .dbf file", also when the output path names the
   * input file itself, through any spelling or link: the input is untouched */
  DBC2DBF_CANNOT_OPEN_OUTPUT = 2,
  /* "failed to seek to header offset in .dbc file", or
   * "failed to read header size from .dbc file (file too small)" */
  DBC2DBF_CANNOT_READ_HEADER_SIZE = 3,
  DBC2DBF_INVALID_HEADER_SIZE = 4, /* "invalid DBF header size in .dbc file" */
  /* "failed to rewind .dbc file", "memory allocation failed for DBF header",
   * or "failed to read DBF header from .dbc file" */
  DBC2DBF_CANNOT_READ_HEADER = 5,
  DBC2DBF_CANNOT_WRITE_HEADER = 6, /* "failed to write DBF header to output file" */
  DBC2DBF_CANNOT_SEEK_STREAM = 7,  /* "failed to seek past CRC in .dbc file" */
  /* "blast decompression failed": the compressed data is bad or incomplete */
  DBC2DBF_DECOMPRESSION_FAILED = 8,
  /* "failed to write .dbf output file": a write failed while decoding, or the
   * output could not be flushed or closed after it (a full disk, a quota) */
  DBC2DBF_CANNOT_WRITE_OUTPUT = 9,
  /* "decompressed table is longer than its header declares" */
  DBC2DBF_LONGER_THAN_DECLARED = 10,
  /* "decompressed table is shorter than its header declares": the stream
   * ended properly before the declared records */
  DBC2DBF_SHORTER_THAN_DECLARED = 11
};

QUARNELO_EXPORT void dbc2dbf(char **input_path, char **output_path,
                             int *status, char **message);

#ifdef __cplusplus
}
#endif

#endif
