/*
 * dbc2dbf: converts a ".dbc" file (a DBF header, a four-byte check value, and
 * the rest of the DBF file as an implode stream) into the ".dbf" file.
 *
 * The arguments follow R's .C convention: each points to the first element of
 * a vector, and only element 0 is used.
 *   input_path[0], output_path[0]: the two paths, only read;
 *   status[0]: set to the outcome (0 on success, see below);
 *   message[0]: set to point at a fixed English text in static storage, the
 *     empty text on success; nothing passed in is written, freed or kept.
 *
 * Status and message:
 *   0 ""
 *   1 "cannot open input .dbc file"
 *   2 "cannot open output .dbf file" (also when the output path names the
 *     input file itself, through any spelling or link: the input is untouched)
 *   3 "failed to seek to header offset in .dbc file"
 *   3 "failed to read header size from .dbc file (file too small)"
 *   4 "invalid DBF header size in .dbc file"
 *   5 "failed to rewind .dbc file"
 *   5 "memory allocation failed for DBF header"
 *   5 "failed to read DBF header from .dbc file"
 *   6 "failed to write DBF header to output file"
 *   7 "failed to seek past CRC in .dbc file"
 *   8 "blast decompression failed"
 *   9 "failed to write .dbf output file" (the output could not be flushed or
 *     closed after an otherwise complete conversion)
 *
 * The check value is not verified. Once the output has been opened it is never
 * removed, also after a failure. Conversions share one input buffer, so they
 * must not run at the same time in one process.
 */
#ifndef QUARNELO_CONVERT_DBC2DBF_H
#define QUARNELO_CONVERT_DBC2DBF_H

#include "../decompress/blast.h"

#ifdef __cplusplus
extern "C" {
#endif

QUARNELO_EXPORT void dbc2dbf(char **input_path, char **output_path,
                             int *status, char **message);

#ifdef __cplusplus
}
#endif

#endif
