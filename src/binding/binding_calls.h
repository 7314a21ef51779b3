// The routines that R code calls in the library quarnelo_io. Each is run by
// its .Call entry in init.cpp under guarded(); R-level argument checks are
// made in R, these check only what would make them misbehave.
#ifndef QUARNELO_BINDING_BINDING_CALLS_H
#define QUARNELO_BINDING_BINDING_CALLS_H

#include <string>

#include "r_guard.h"
#include "read/table_stream.h"

namespace quarnelo {

// What a file holds, from its header (read/table_inspect.h).
// With `undo`, as it reads once text-mode download damage is undone.
SEXP header_info(const std::string& path, TableFormat format, bool undo);

// One or more tables into one set of columns (see read_calls.cpp).
SEXP read_tables(SEXP paths, SEXP formats, SEXP encodings, SEXP undo, SEXP verify, SEXP kinds,
                 SEXP fields, SEXP n_max, SEXP progress);
// One table, a chunk at a time, to an R function.
SEXP read_chunks(SEXP path, SEXP format, SEXP encoding, SEXP undo, SEXP verify, SEXP kinds,
                 SEXP fields, SEXP n_max, SEXP chunk_size, SEXP callback, SEXP progress);
// Whether a table's text is UTF-8, and where its integer fields overflow.
SEXP survey_table(SEXP path, SEXP format, SEXP undo, SEXP verify, SEXP check_text,
                  SEXP integer_fields, SEXP progress);

SEXP identify_files(SEXP paths);
SEXP make_scratch(SEXP folder);
SEXP remove_scratch(SEXP path);
SEXP publish(SEXP from, SEXP to, SEXP replace);
SEXP crc32_file(SEXP path);
SEXP scan_text_mode(SEXP path);
SEXP repair_text_mode(SEXP input, SEXP output);

// A DBF table into a ".dbc" file (compress/dbc_writer.h): list(status,
// message), status being a DBC_WRITE_* result or -1 when the input cannot be
// opened.
SEXP compress_table(SEXP input, SEXP output, SEXP best);

// A text column as integers, doubles, logicals or dates (days) as col_types
// asks: list(values, problems (the count of values that do not fit, now
// missing), rows and examples (the first few of them)); see convert_call.cpp.
SEXP convert_text_column(SEXP text, SEXP type, SEXP format);

// Parquet files written in parts joined into one: list(ok, write_failed,
// problem).
SEXP splice_parquet_parts(SEXP parts, SEXP output);

}  // namespace quarnelo

#endif
