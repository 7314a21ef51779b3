// The column types of a CSV that `dbc csv --schema` tells its readers, so
// that codes keep their leading zeros: a DuckDB read_csv(..., types = {...})
// clause, or a file of types beside the CSV (column, duckdb, r).
#ifndef QUARNELO_DBC_CSV_SCHEMA_H
#define QUARNELO_DBC_CSV_SCHEMA_H

#include <string>
#include <vector>

#include "csv_writer.h"

namespace quarnelo::tool {

// The type of a CSV column for DuckDB and for R (the colClasses of
// read.csv()), from how it was written: an integer field wider than 9
// digits, or one that turned into doubles, holds values beyond R's
// integers, which R reads as doubles.
struct CsvColumnType {
  std::string duckdb;
  std::string r;
};
CsvColumnType csv_column_type(const WrittenColumn& column);
// The type that loses nothing of two (as R's read_dbc() binds files).
CsvColumnType common_column_type(const CsvColumnType& a, const CsvColumnType& b);

// The DuckDB clause that reads the CSV at `path` with these types.
std::string duckdb_clause(const std::string& path, const std::vector<std::string>& names,
                          const std::vector<CsvColumnType>& types);

// The file of types: a row of names (column, duckdb, r), then one row per
// column.
std::string types_table(const std::vector<std::string>& names,
                        const std::vector<CsvColumnType>& types);

}  // namespace quarnelo::tool

#endif
