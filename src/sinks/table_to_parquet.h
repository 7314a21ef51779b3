// One table into one Parquet file, for every front-end (R's dbc2parquet(),
// `dbc parquet`): the table job (table/table_job.h) with a sink that feeds
// the reader's records into the Parquet writer (parquet/record_columns.h),
// in a scratch folder beside the output, published once complete.
//
// The job runs again from the start only when what was written cannot
// stand: a column's type must widen (a value written with an exponent or as
// "inf" in an integer field makes its column DOUBLE), or "auto" text turns
// to code page 850 after non-ASCII text was written as UTF-8 (text that is
// ASCII so far reads alike in both, and does not start it again).
#ifndef QUARNELO_SINKS_TABLE_TO_PARQUET_H
#define QUARNELO_SINKS_TABLE_TO_PARQUET_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "parquet/parquet_writer.h"
#include "parquet/record_columns.h"
#include "table/table_job.h"
#include "values/text_encoding.h"

namespace quarnelo {

// An output column: its names (in UTF-8; `name_cp850` is used when "auto"
// settles on code page 850, for names that are not ASCII), its type and
// where its values come from (the field, or a constant text).
struct ParquetColumn {
  std::string name;
  std::string name_cp850;
  ColumnSource source;
};

struct ParquetRequest {
  std::vector<ParquetColumn> columns;
  // "auto" (begun in UTF-8), else `encoding`; `require_utf8` for an
  // explicit UTF-8, whose invalid text is an error.
  bool automatic = true;
  TextEncoding encoding = TextEncoding::utf8;
  bool require_utf8 = false;
  uint64_t row_group_rows = 100000;
  // Key-value metadata: quarnelo.source (this name), quarnelo.source_crc32,
  // quarnelo.source_date, then these.
  std::string source_name;
  std::vector<std::pair<std::string, std::string>> metadata;
};

struct ParquetResult {
  JobOutcome outcome;
  // The columns' types as written (wider than asked when values needed it).
  std::vector<ParquetType> types;
  TextEncoding encoding = TextEncoding::utf8;  // the text's, as settled
  uint64_t records = 0;
  std::string bad_text;  // the text that was not valid UTF-8, for invalid_text
  // Per column: the values that did not fit the type that col_types gave it.
  std::vector<ColumnProblems> problems;
};

// Writes the table of the file `input` (a file: it may be read again) into
// the Parquet file
// `output`, replacing an existing one only when `replace`. Failures are the
// outcome's: invalid_text for text that is not valid UTF-8 when UTF-8 was
// asked for, disk_failure, output_exists, and those of the job.
ParquetResult write_parquet_table(const std::string& input, const std::string& output,
                                  bool replace, const ParquetRequest& request,
                                  JobOptions options, JobWatch* watch);

}  // namespace quarnelo

#endif
