// dbc csv over several files, with a first column naming each row's file
// (--id), and the column types written beside the CSV or printed as a
// DuckDB clause (--schema), so that readers keep codes as text.
#ifndef QUARNELO_DBC_CSV_FILES_H
#define QUARNELO_DBC_CSV_FILES_H

#include <string>
#include <vector>

#include "command_line.h"
#include "read/column_kind.h"

namespace quarnelo::tool {

// Whether the csv command line asks for more than one table as it is.
bool wants_csv_files(const CommandLine& line);

// The csv command over the operands of `line`: each table is written as its
// own CSV (by run_csv), then they are joined, the row of names once, into
// the output; a file whose columns differ from the first one's fails the
// whole. The output is put in place only once complete.
int run_csv_files(const CommandLine& line);

// The column type of a CSV column for DuckDB and for R (the colClasses of
// read.csv()), from the kind of its field: an integer field wider than 9
// digits may hold values beyond R's integers, which R reads as doubles.
struct CsvColumnType {
  std::string duckdb;
  std::string r;
};
CsvColumnType csv_column_type(ColumnKind kind, size_t width);
// The type that loses nothing of two (as R's read_dbc() binds files).
CsvColumnType common_column_type(const CsvColumnType& a, const CsvColumnType& b);

// The fields of one CSV record (RFC 4180), its quotes undone.
std::vector<std::string> split_csv_record(const std::string& record);

// The DuckDB clause that reads the CSV at `path` with these types.
std::string duckdb_clause(const std::string& path, const std::vector<std::string>& names,
                          const std::vector<CsvColumnType>& types);

}  // namespace quarnelo::tool

#endif
