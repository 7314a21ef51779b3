/*
 * Writing ".dbc" files: the DBF header of a table as it is (its size in
 * bytes 8-9), the CRC-32 (zlib's) of the whole table, header included, as
 * four little-endian bytes, then the rest of the table as an implode stream
 * (implode.h).
 *
 * The CRC-32 comes before the stream, so the table is read twice, front to
 * back: once for the CRC-32 and once to compress it. The output is written
 * once, front to back, and never sought, so it may be a pipe. Memory stays
 * bounded: the header (at most 65535 bytes) and the encoder's working memory.
 *
 * Nothing is shared between calls: the functions may run in several threads
 * at once, each call with its own table and output.
 *
 * This header is usable from C and from C++.
 */
#ifndef QUARNELO_COMPRESS_DBC_WRITER_H
#define QUARNELO_COMPRESS_DBC_WRITER_H

#include <stdint.h>
#include <stdio.h>

#include "implode.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * A table to be read twice.
 *
 * restart: called before each reading (so twice, the first time before any
 *   read); returns 0 when the next read gives the first byte of the table,
 *   anything else when it cannot, upon which dbc_write stops with
 *   DBC_WRITE_READ_FAILED.
 * read: the bytes, as an ImplodeInputCallback: a count and their address,
 *   0 at the end of the table, IMPLODE_READ_FAILED when it cannot be read.
 *   Not called again in a reading after it has returned 0 or
 *   IMPLODE_READ_FAILED; the bytes must stay readable and unchanged until it
 *   is next called or dbc_write returns.
 * context: passed unchanged to both, never dereferenced.
 */
typedef struct DbcTableReader {
  int32_t (*restart)(void *context);
  ImplodeInputCallback read;
  void *context;
} DbcTableReader;

/* Results of dbc_write and dbc_write_file; dbc_write_message gives each in
 * plain words. */
enum {
  DBC_WRITE_OK = 0,
  DBC_WRITE_OUTPUT_FAILED = 1,    /* the output refused bytes (a write failed) */
  DBC_WRITE_READ_FAILED = 2,      /* the table could not be read, or read again */
  DBC_WRITE_SHORT_TABLE = 3,      /* the table ends before its header does */
  DBC_WRITE_BAD_HEADER_SIZE = 4,  /* its header size is below 33 bytes */
  DBC_WRITE_TABLE_CHANGED = 5,    /* the second reading differed from the first */
  DBC_WRITE_BAD_OPTIONS = 6,      /* the options are not valid (see implode.h) */
  DBC_WRITE_NO_MEMORY = 7,        /* working memory could not be allocated */
  DBC_WRITE_NOT_SEEKABLE = 8      /* dbc_write_file: the table cannot be read twice */
};

/*
 * Writes the .dbc form of a table to an output callback.
 *
 * table: the table, read as described above.
 * output_callback, output_context: the sink of the file, as an
 *   ImplodeOutputCallback, but called with 1 to 4096 bytes at a time; not
 *   called again after it has refused bytes. A null callback refuses all.
 * options: of the stream, as implode's (null for the defaults: raw literals,
 *   6 dictionary bits, the default level).
 *
 * A table is refused (DBC_WRITE_SHORT_TABLE, DBC_WRITE_BAD_HEADER_SIZE) and
 * bad options are reported before any byte is written. On any other failure
 * the bytes written so far are a cut or wrong file, to be discarded; on
 * DBC_WRITE_TABLE_CHANGED the file is complete but its CRC-32 or header is
 * that of the first reading.
 */
QUARNELO_EXPORT int32_t dbc_write(const DbcTableReader *table,
                                  ImplodeOutputCallback output_callback,
                                  void *output_context,
                                  const ImplodeOptions *options);

/*
 * dbc_write over stdio streams: the table is `table` from its current
 * position to its end, read with fread and sought back with fseeko for the
 * second reading (so it must be seekable: a regular file, not a pipe); the
 * file goes to `dbc` with fwrite, which is flushed at the end. Neither stream
 * is closed. A read error (ferror) gives DBC_WRITE_READ_FAILED, a short
 * fwrite or a failed fflush DBC_WRITE_OUTPUT_FAILED.
 */
QUARNELO_EXPORT int32_t dbc_write_file(FILE *table, FILE *dbc,
                                       const ImplodeOptions *options);

/* A fixed English text for a result, in static storage: "" for DBC_WRITE_OK,
 * "unknown result" for a value that is none of the above. */
QUARNELO_EXPORT const char *dbc_write_message(int32_t result);

#ifdef __cplusplus
}
#endif

#endif
