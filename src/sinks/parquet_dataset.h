// Many tables as one Parquet dataset: one folder that engines (DuckDB,
// Arrow, Spark) read as one table, for every front-end (R's
// dbc2parquet(dataset = TRUE), `dbc parquet --dataset`).
//
// - One schema for all inputs, planned from their headers alone: columns
//   united by name (values/column_union.h: a column that a table lacks is
//   missing in its rows; kinds that differ take the kind that loses nothing
//   of either, as read_dbc() of several files does), named as read_dbc()
//   names them, and a column `source_file` naming each row's file. Every
//   file carries the whole schema with the same types, so that no
//   union_by_name is needed. A value that needs a wider type than planned
//   widens its column in every file (the front-end writes them again, see
//   widen_schema()).
// - Hive partitions by what the publisher's file names hold
//   (files/source_name.h): type=RD/uf=SP/year=2023/month=1/RDSP2301.parquet.
//   By default type, uf and year, and month when every name holds one; or
//   the keys asked for (type, uf, year, month, part), or none. A name that
//   lacks a key asked for refuses the whole dataset before anything is
//   written.
// - Or also by one column of the tables, after the keys of the names:
//   type=RD/CS_SEXO=M/RDSP2301.parquet, a folder per value (escaped as Hive
//   does, a missing value in __HIVE_DEFAULT_PARTITION__, see
//   sinks/column_partitions.h), the column itself held by the folder names
//   only. Each source is split in one reading, into at most
//   MAX_PARTITION_VALUES values; its earlier partitions that a new run does
//   not write again are removed.
// - A file's footer holds its source's identity (size, modification time,
//   stored CRC-32) and the schema: a source whose output holds the same is
//   skipped on a later run. An output that another source wrote is not
//   replaced unless asked.
#ifndef QUARNELO_SINKS_PARQUET_DATASET_H
#define QUARNELO_SINKS_PARQUET_DATASET_H

#include <string>
#include <vector>

#include "table_to_parquet.h"

namespace quarnelo {

// The name of the column that names each row's source file.
constexpr const char* SOURCE_COLUMN = "source_file";

struct ColumnRequest {
  std::vector<std::string> inputs;
  std::vector<std::string> columns;  // the names wanted, in order; empty for all
  bool automatic = true;             // the text encoding, as in ParquetRequest
  TextEncoding encoding = TextEncoding::utf8;
  bool require_utf8 = false;
  bool text = false;  // every column as its stored text
};

// The columns of tables read as one.
struct ColumnPlan {
  std::string problem;  // why the columns cannot be planned (to be read alone), or empty
  std::vector<std::string> names;
  std::vector<ParquetType> types;
  std::vector<std::vector<int>> fields;  // per input, per column: its field or -1
  std::vector<bool> readable;            // per input: its header was read
  std::vector<uint32_t> stored_crcs;     // per input (0: none)
  std::vector<std::string> warnings;     // columns whose kinds differ between tables
};

ColumnPlan plan_columns(const ColumnRequest& request);

struct DatasetRequest {
  ColumnRequest columns;
  std::string folder;
  // The partition keys: by default (not `keys_chosen`) as said above.
  bool keys_chosen = false;
  std::vector<std::string> keys;
  uint64_t row_group_rows = 100000;
  bool verify = true;
  bool replace = false;  // outputs of other sources may be replaced
};

struct DatasetPlan {
  std::string problem;  // why the dataset cannot be written, or empty
  ColumnPlan columns;   // without the source column
  std::vector<std::string> keys;     // of the file names
  std::string column_key;            // the column partitioned by, or empty
  size_t column_key_index = 0;       // its index in `columns`
  // Per input: its file, or with a column key the file's name inside each
  // folder of a value, below this folder.
  std::vector<std::string> outputs;
};

DatasetPlan plan_dataset(const DatasetRequest& request);

struct DatasetFileResult {
  ParquetResult result;
  bool skipped = false;  // unchanged since an earlier run
};

// Writes input `i` of the plan (making its partition's folders), or skips it.
DatasetFileResult write_dataset_file(const DatasetPlan& plan, const DatasetRequest& request,
                                     size_t i, JobWatch* watch);

// Takes the types that a file was written with into the plan; true when a
// column widened, so that every file must be written again.
bool widen_schema(DatasetPlan* plan, const std::vector<ParquetType>& written);

}  // namespace quarnelo

#endif
