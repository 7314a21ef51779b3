// A table's records into a ParquetWriter: each chosen field parsed, a block
// of records at a time, by the reader's value rules (read/field_values.h),
// into the plain arrays of a column batch. The same values as R's
// read_dbc(), typed for Parquet:
// - integer fields of up to 9 characters are INT32 (no such value leaves
//   R's integer range unless it is written with an exponent, "inf" or the
//   like, see `widen` below);
// - wider integer fields are INT64, their values truncated toward zero as
//   R's integers are;
// - a column settled as DOUBLE takes an integer field as read_dbc() takes
//   one that turned into doubles;
// - dates are DATE, read by parse_dates() (values/field_values.h);
// - text is UTF-8 in the encoding asked for; "auto" is settled as the
//   records arrive (values/text_encoding.h);
// - a column given a type by col_types takes its field's stored text
//   converted as read_dbc() converts it (values/typed_values.h): INT32,
//   DOUBLE, BOOLEAN or DATE; a value that does not fit is null, counted.
#ifndef QUARNELO_PARQUET_RECORD_COLUMNS_H
#define QUARNELO_PARQUET_RECORD_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parquet_writer.h"
#include "values/column_kind.h"
#include "values/field_layout.h"
#include "values/field_values.h"
#include "read/record_assembler.h"
#include "values/text_encoding.h"
#include "values/typed_values.h"

namespace quarnelo {

// An output column: its Parquet type and the header's field it comes from
// (-1 when the file lacks it: all missing).
struct ColumnSource {
  ColumnSource(ParquetType type, int field) : type(type), field(field) {}
  ParquetType type;
  int field;
  // A constant text for every row instead of a field (the source file's
  // name in a dataset); used when `field` is -1 and `has_constant`.
  bool has_constant = false;
  std::string constant;
  // The field's text converted by `conversion` (whose target matches
  // `type`) instead of the field read by its own kind.
  bool converted = false;
  TextConversion conversion;
};

// The values of a converted column that did not fit its type.
struct ColumnProblems {
  uint64_t count = 0;
  std::vector<uint64_t> rows;        // the first few, counted from 0
  std::vector<std::string> values;   // their text, in UTF-8
};

// How many values that do not fit are kept to show, per column.
constexpr size_t PROBLEM_EXAMPLES = 5;

// The widest integer field that INT32 holds: 9 characters.
constexpr uint32_t INT32_FIELD_WIDTH = 9;

// The Parquet type of a column of this kind from a field of this width.
ParquetType parquet_type_of(ColumnKind kind, uint32_t width);

enum class ColumnsStop {
  none,
  widen,        // a value does not fit its column's type: see widen_column()
  not_utf8,     // "auto" met text that is not UTF-8 after other non-ASCII text
  invalid_utf8, // an explicit UTF-8 met text that is not
  write_failed, // the writer failed (see its problem())
  plan_mismatch,
};

class RecordColumns final : public RecordSink {
 public:
  // `automatic`: "auto", begun in UTF-8; else `encoding`, with
  // `require_utf8` for an explicit UTF-8.
  RecordColumns(ParquetWriter* writer, std::vector<ColumnSource> sources, TextEncoding encoding,
                bool automatic, bool require_utf8);

  bool header(const DbfHeader& header) override;
  bool records(const uint8_t* data, size_t count, uint64_t first) override;

  ColumnsStop stop() const { return stop_; }
  // The column that needs a wider type (for widen), and that type.
  size_t widen_column() const { return widen_column_; }
  ParquetType widen_to() const { return widen_to_; }
  // The value that was not UTF-8 (for invalid_utf8).
  const std::string& bad_text() const { return bad_text_; }
  TextEncoding encoding() const;
  // Per column: the values that did not fit (none for unconverted columns).
  const std::vector<ColumnProblems>& problems() const { return problems_; }

 private:
  bool fill(size_t j, const FieldColumn& field, uint64_t first);
  void fill_text(size_t j, const FieldColumn& field);
  bool fill_int32(size_t j, const FieldColumn& field);
  bool fill_int64(size_t j, const FieldColumn& field);
  void fill_double(size_t j, const FieldColumn& field);
  void fill_dates(size_t j, const FieldColumn& field);
  void fill_logicals(size_t j, const FieldColumn& field);
  void fill_converted(size_t j, const FieldColumn& field, uint64_t first);

  ParquetWriter* writer_;
  std::vector<ColumnSource> sources_;
  TextEncoding encoding_;
  bool automatic_;
  bool require_utf8_;
  AutoEncoding auto_;
  uint32_t record_length_ = 0;
  FieldLayout layout_;                   // per column
  std::vector<IntegerColumn> integers_;  // per column, for DOUBLE from integer fields
  // The batch being built: per column.
  struct Buffer {
    std::vector<uint8_t> present;
    std::vector<int32_t> int32s;
    std::vector<int64_t> int64s;
    std::vector<double> doubles;
    std::vector<ByteRange> texts;
    std::string converted;                // text not taken where it lies
    std::vector<size_t> converted_rows;   // whose ranges point into `converted`
    std::vector<size_t> converted_at;     // at these offsets
  };
  std::vector<Buffer> buffers_;
  std::vector<ColumnValues> values_;
  std::vector<ColumnProblems> problems_;
  std::vector<size_t> irregular_;
  std::vector<int32_t> int_scratch_;
  size_t widen_column_ = 0;
  ParquetType widen_to_ = ParquetType::float64;
  std::string bad_text_;
  ColumnsStop stop_ = ColumnsStop::none;
};

}  // namespace quarnelo

#endif
