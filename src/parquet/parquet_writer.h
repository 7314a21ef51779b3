// A Parquet file written as a stream of column batches: typed values in
// plain arrays, a batch of rows at a time, from whatever produces them (the
// table reader, a test). Memory stays that of one row group: each column's
// pages are encoded and compressed as they fill, and a row group is written
// out once it holds `row_group_rows` rows or about `row_group_bytes` bytes.
//
// Every column is OPTIONAL (definition levels, RLE/bit-packed hybrid). Text
// is dictionary-encoded (a PLAIN dictionary page, RLE_DICTIONARY data pages)
// until a column chunk's dictionary grows past `dictionary_bytes`; its later
// pages are PLAIN. Each column chunk carries statistics (null count, min and
// max; text ordered as unsigned bytes), and the footer the key-value
// metadata asked for.
#ifndef QUARNELO_PARQUET_PARQUET_WRITER_H
#define QUARNELO_PARQUET_PARQUET_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "thrift_compact.h"

namespace quarnelo {

enum class ParquetType : uint8_t {
  int32,    // INT32
  int64,    // INT64
  float64,  // DOUBLE
  date,     // INT32 with the DATE logical type: days since 1970-01-01
  boolean,  // BOOLEAN
  text,     // BYTE_ARRAY with the STRING logical type: UTF-8
};

struct ParquetField {
  std::string name;
  ParquetType type;
};

// A text value's bytes.
struct ByteRange {
  const uint8_t* data;
  uint32_t size;
};

// One column's values over the rows of a batch; only the array of the
// column's type is read. The values of missing rows are not read.
struct ColumnValues {
  const uint8_t* present = nullptr;  // 1 present, 0 missing; nullptr: all present
  const int32_t* int32s = nullptr;   // int32, date, boolean (0 or 1)
  const int64_t* int64s = nullptr;
  const double* doubles = nullptr;
  const ByteRange* texts = nullptr;
};

enum class ParquetCompression : uint8_t { none, zstd };

struct ParquetOptions {
  uint64_t row_group_rows = 1000000;
  uint64_t row_group_bytes = 64u << 20;  // of encoded pages
  size_t page_bytes = 1u << 20;          // of a page's values, before compression
  size_t dictionary_bytes = 1u << 20;    // of a text column chunk's dictionary
  ParquetCompression compression = ParquetCompression::zstd;
  int zstd_level = 1;
  std::string created_by = "quarnelo";
  // Key-value metadata of the file, in order.
  std::vector<std::pair<std::string, std::string>> metadata;
};

class ParquetWriter {
 public:
  // Writes to `out`, from its current position, which must be the file's
  // start. `out` stays the caller's to close.
  ParquetWriter(std::FILE* out, std::vector<ParquetField> fields, ParquetOptions options);
  ~ParquetWriter();
  ParquetWriter(const ParquetWriter&) = delete;
  ParquetWriter& operator=(const ParquetWriter&) = delete;

  // Appends `rows` rows: columns[j] holds the values of field j. False once
  // writing failed (see problem()); nothing more is written then.
  bool write(size_t rows, const ColumnValues* columns);
  // Writes the last row group and the footer, and flushes `out`.
  bool finish();

  // Names the columns anew, before finish() (the names of a table whose
  // text encoding was settled by its records).
  void rename(const std::vector<std::string>& names);
  // Adds a key-value pair to the footer, before finish().
  void add_metadata(std::string key, std::string value);

  uint64_t rows() const { return total_rows_; }
  const std::vector<ParquetField>& fields() const { return fields_; }
  // Why writing failed, in plain words.
  const std::string& problem() const { return problem_; }

 private:
  class Column;
  bool put(const void* data, size_t size);
  bool flush_row_group();
  uint64_t buffered_bytes() const;

  std::FILE* out_;
  std::vector<ParquetField> fields_;
  ParquetOptions options_;
  std::vector<std::unique_ptr<Column>> columns_;
  std::vector<ThriftValue> row_groups_;  // for the footer
  uint64_t group_rows_ = 0;
  uint64_t total_rows_ = 0;
  uint64_t offset_ = 0;  // bytes written
  bool failed_ = false;
  bool finished_ = false;
  std::string problem_;
  void* zstd_ = nullptr;  // the compression context
};

// The name of a Parquet type, for messages: "INT32", "DATE", ...
const char* describe(ParquetType type);

}  // namespace quarnelo

#endif
