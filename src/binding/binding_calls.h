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
SEXP crc32_file(SEXP path);
SEXP scan_text_mode(SEXP path);

// The table jobs (job_calls.cpp), each returning the job's outcome
// (outcome_list.h): a .dbc file into a published .dbf file; a DBF table into
// a published .dbc file; a .dbc file with text-mode damage undone into a
// published .dbc file (sinks/text_mode_repair.h).
SEXP convert_table(SEXP input, SEXP output, SEXP verify, SEXP replace, SEXP progress);
SEXP compress_table(SEXP input, SEXP output, SEXP best, SEXP replace);
SEXP repair_table_file(SEXP input, SEXP output, SEXP replace, SEXP verify, SEXP progress);
// For each output, the words of what forbids writing it, or "".
SEXP check_output_paths(SEXP inputs, SEXP outputs, SEXP replace);

// One table into a Parquet file at `output`, published (parquet_call.cpp):
// the job's outcome, with the columns' final Parquet types, the encoding
// settled, the text that was not UTF-8 and the values that did not fit the
// types of `conversions` (per column: "" or a type of col_types, with its
// date format in `formats`).
SEXP write_parquet(SEXP path, SEXP output, SEXP replace, SEXP encoding, SEXP undo, SEXP verify,
                   SEXP names, SEXP names_cp850, SEXP types, SEXP fields, SEXP conversions,
                   SEXP formats, SEXP row_group, SEXP source_name, SEXP progress);
// A Parquet dataset (parquet_call.cpp): its plan (problem, outputs, warnings
// and the plan itself, an external pointer), the writing of one input (as
// write_parquet's, with `skipped`), and the widening of its schema by the
// types one input was written with (TRUE when every input must be written
// again).
SEXP plan_parquet_dataset(SEXP inputs, SEXP folder, SEXP columns, SEXP keys_chosen, SEXP keys,
                          SEXP encoding, SEXP text, SEXP row_group, SEXP verify, SEXP replace);
SEXP write_parquet_dataset_file(SEXP plan, SEXP index, SEXP progress);
SEXP widen_parquet_dataset(SEXP plan, SEXP types);

// A text column as integers, doubles, logicals or dates (days) as col_types
// asks: list(values, problems (the count of values that do not fit, now
// missing), rows and examples (the first few of them)); see convert_call.cpp.
SEXP convert_text_column(SEXP text, SEXP type, SEXP format);

}  // namespace quarnelo

#endif
