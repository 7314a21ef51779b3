// A table's records as CSV rows: a RecordSink that parses each selected
// field a block of records at a time, by the value rules of R's read_dbc()
// (src/values/field_values.h), and writes the rows through a StreamWriter.
// Lines end with LF; the first row holds the column names.
#ifndef QUARNELO_DBC_CSV_WRITER_H
#define QUARNELO_DBC_CSV_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "values/column_kind.h"
#include "values/field_values.h"
#include "read/record_assembler.h"
#include "values/text_encoding.h"
#include "sinks/stream_writer.h"

namespace quarnelo::tool {

struct CsvRequest {
  // The columns by name, in the order wanted; empty for all, in the table's
  // order.
  std::vector<std::string> columns;
  // How text is decoded into UTF-8 (bytes: left as they are).
  TextEncoding encoding = TextEncoding::utf8;
  // Whether text (names included) that is not valid UTF-8 stops the table,
  // when UTF-8 was asked for by name.
  bool require_utf8 = false;
  // A first column of this name, `id_value` in every row (the path of the
  // row's file, when several are written as one); empty for none.
  std::string id_name;
  std::string id_value;
  // Whether the row of names is written (not for the tables after the
  // first), and the names the columns must have (the first table's), empty
  // for any.
  bool write_names = true;
  std::vector<std::string> expected_names;
};

// A column as written: its name, the kind of its field, the field's width,
// and whether an integer column turned into doubles.
struct WrittenColumn {
  std::string name;
  ColumnKind kind;
  uint32_t width;
  bool as_doubles;
};

enum class CsvStop {
  none,
  write_failed,    // see the writer's error()
  unknown_column,  // detail(): the name asked for; known_names(): the table's
  not_utf8,        // detail(): the value (or name) that is not valid UTF-8
  id_taken,        // the id column's name is a column's
  other_columns,   // the columns' names are not the expected ones
};

class CsvWriter final : public RecordSink {
 public:
  CsvWriter(const CsvRequest& request, StreamWriter* out) : request_(request), out_(out) {}

  // Chooses the columns and writes the row of names.
  bool header(const DbfHeader& header) override;
  bool records(const uint8_t* data, size_t count, uint64_t first) override;

  CsvStop stop() const { return stop_; }
  const std::string& detail() const { return detail_; }
  const std::vector<std::string>& known_names() const { return names_; }
  // The columns written (after header()), without the id column.
  std::vector<WrittenColumn> written_columns() const;

 private:
  struct Column {
    size_t field;
    ColumnKind kind;
    FieldSlice slice;
    IntegerColumn integers;      // for integer fields, from block to block
    std::vector<double> doubles; // this block's numbers and dates
    std::vector<int32_t> ints;   // this block's integers and logicals
    size_t doubles_from = 0;     // integer fields: the first record of the block held as a double
  };

  void parse(Column* column, const uint8_t* data, size_t count);
  // False when the value stops the table (require_utf8).
  bool append_text(const Column& column, const uint8_t* record);
  void append_value(const Column& column, size_t i);
  bool flush();

  CsvRequest request_;
  StreamWriter* out_;
  std::vector<std::string> names_;
  std::vector<Column> columns_;
  uint32_t record_length_ = 0;
  std::vector<size_t> irregular_;
  std::string text_;   // a value decoded
  std::string rows_;   // the text of the rows not yet written
  std::string id_field_;  // the id value as a CSV field, with its comma
  CsvStop stop_ = CsvStop::none;
  std::string detail_;
};

}  // namespace quarnelo::tool

#endif
