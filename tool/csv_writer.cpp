/*
 * Turns blocks of fixed-length records into CSV text. header() must come first, since it chooses
 * the columns and sets the record length that records() works with. Each block is parsed column by
 * column into the columns' buffers, then walked row by row, with the text gathered in rows_ until
 * flush() hands it to the StreamWriter. When header() or records() returns false, stop_ holds the
 * reason.
 */
#include "csv_writer.h"

#include "csv_values.h"
#include "values/field_names.h"

namespace quarnelo::tool {

namespace {

// Rows are written out about this many bytes at a time.
constexpr size_t ROWS_FLUSHED_AT = 256 * 1024;

}  // namespace

// The checks all come before the first write, so a table refused here adds nothing to the output.
bool CsvWriter::header(const DbfHeader& header) {
  record_length_ = header.record_length;
  names_ = decode_names(header, request_.encoding);
  columns_.clear();
  rows_.clear();
  // Covers the names of all fields, even those that were not asked for.
  if (request_.require_utf8) {
    for (const DbfField& field : header.fields) {
      const auto* name = reinterpret_cast<const uint8_t*>(field.name.data());
      size_t kept = 0;
      if (!is_utf8(name, field.name.size(), true, &kept)) {
        stop_ = CsvStop::not_utf8;
        detail_ = field.name;
        return false;
      }
    }
  }
  std::vector<size_t> chosen;
  if (request_.columns.empty()) {
    for (size_t i = 0; i < names_.size(); i++) chosen.push_back(i);
  }
  // Names are compared as decoded. Where two fields share a name the first is taken, and a name
  // asked for twice gives two columns.
  for (const std::string& wanted : request_.columns) {
    size_t found = 0;
    while (found < names_.size() && names_[found] != wanted) found++;
    if (found == names_.size()) {
      stop_ = CsvStop::unknown_column;
      detail_ = wanted;
      return false;
    }
    chosen.push_back(found);
  }
  std::vector<std::string> written;
  for (const size_t i : chosen) {
    const DbfField& field = header.fields[i];
    Column column;
    column.field = i;
    column.kind = column_kind(field);
    column.slice = FieldSlice{field.offset, field.length};
    columns_.push_back(std::move(column));
    written.push_back(names_[i]);
  }
  const bool has_id = !request_.id_name.empty();
  // Only the chosen columns count: a table may have a field of the id column's name as long as it
  // is not selected.
  for (const std::string& name : written) {
    if (has_id && name == request_.id_name) {
      stop_ = CsvStop::id_taken;
      detail_ = name;
      return false;
    }
  }
  // Order counts as well: a,b does not match b,a.
  if (!request_.expected_names.empty() && written != request_.expected_names) {
    stop_ = CsvStop::other_columns;
    return false;
  }
  // Quoted once here, as records() puts the same text before each row.
  id_field_.clear();
  if (has_id) {
    append_text_field(request_.id_value.data(), request_.id_value.size(), &id_field_);
    id_field_.push_back(',');
  }
  if (!request_.write_names) return true;
  if (has_id) {
    append_text_field(request_.id_name.data(), request_.id_name.size(), &rows_);
    rows_.push_back(',');
  }
  for (size_t j = 0; j < written.size(); j++) {
    if (j > 0) rows_.push_back(',');
    append_text_field(written[j].data(), written[j].size(), &rows_);
  }
  rows_.push_back('\n');
  return flush();
}

// as_doubles is the state at the time of the call, and a later block can still turn an integer
// column into doubles; ask after the last records() for the final types.
std::vector<WrittenColumn> CsvWriter::written_columns() const {
  std::vector<WrittenColumn> written;
  for (const Column& column : columns_) {
    written.push_back(WrittenColumn{names_[column.field], column.kind, column.slice.width,
                                    column.integers.is_double()});
  }
  return written;
}

// Fills the column's buffers for one block, entry i belonging to record i. The values of a field
// lie record_length_ bytes apart. Text is left to append_text(), which reads it from the record.
void CsvWriter::parse(Column* column, const uint8_t* data, size_t count) {
  const FieldColumn field{data + column->slice.offset, count, record_length_, column->slice.width};
  switch (column->kind) {
    case ColumnKind::text:
      return;
    case ColumnKind::integer: {
      column->doubles.resize(count);
      // Once a column has turned into doubles in an earlier block, the whole block is parsed as
      // doubles, so doubles_from is 0.
      if (column->integers.is_double()) {
        column->doubles_from = 0;
        column->integers.parse_doubles(field, column->doubles.data(), r_missing_double());
        return;
      }
      column->ints.resize(count);
      // A count short of the block marks the first record that needs a double. With 1000 records
      // and 400 parsed, `ints` serves records 0 to 399, and `rest` covers the other 600, stored
      // from doubles[400] on so that both buffers share the record's index.
      const size_t parsed = column->integers.parse_ints(field, column->ints.data(), R_MISSING_INT);
      column->doubles_from = parsed;
      if (parsed == count) return;
      // The column turns into doubles here; the values before keep their
      // integer part, as in R.
      FieldColumn rest = field;
      rest.first = field_at(field, parsed);
      rest.count = count - parsed;
      column->integers.parse_doubles(rest, column->doubles.data() + parsed, r_missing_double());
      return;
    }
    case ColumnKind::number:
      column->doubles.resize(count);
      parse_numbers(field, column->doubles.data(), r_missing_double());
      return;
    case ColumnKind::date: {
      column->doubles.resize(count);
      irregular_.clear();
      parse_dates(field, column->doubles.data(), r_missing_double(), &irregular_);
      return;
    }
    case ColumnKind::logical:
      column->ints.resize(count);
      parse_logicals(field, column->ints.data(), R_MISSING_INT);
      return;
  }
}

// An empty value adds nothing, and ASCII is copied undecoded, being the same bytes in UTF-8. Only
// other text meets the UTF-8 check and the decoding.
bool CsvWriter::append_text(const Column& column, const uint8_t* record) {
  const uint8_t* field = record + column.slice.offset;
  const TextValue value = text_value(field, column.slice.width);
  if (value.size == 0) return true;
  const auto* bytes = reinterpret_cast<const char*>(value.data);
  if (is_ascii(value.data, value.size)) {
    append_text_field(bytes, value.size, &rows_);
    return true;
  }
  if (request_.require_utf8 && !field_is_utf8(field, column.slice.width)) {
    stop_ = CsvStop::not_utf8;
    detail_.assign(bytes, value.size);
    return false;
  }
  // Cleared first because append_utf8() adds to the end; the member keeps its memory from value to
  // value.
  text_.clear();
  append_utf8(value, request_.encoding, &text_);
  append_text_field(text_.data(), text_.size(), &rows_);
  return true;
}

// Needs parse() to have run on the same block, with `i` counted from the block's start.
void CsvWriter::append_value(const Column& column, size_t i) {
  switch (column.kind) {
    case ColumnKind::text:
      return;  // by append_text()
    case ColumnKind::integer:
      // When the whole block fitted integers, doubles_from equals the block's count, so this is
      // false for each record.
      if (i >= column.doubles_from) {
        append_double_field(column.doubles[i], &rows_);
      } else {
        append_int_field(column.ints[i], &rows_);
      }
      return;
    case ColumnKind::number:
      append_double_field(column.doubles[i], &rows_);
      return;
    case ColumnKind::date:
      append_date_field(column.doubles[i], &rows_);
      return;
    case ColumnKind::logical:
      append_logical_field(column.ints[i], &rows_);
      return;
  }
}

// Columns are all parsed before the first row, as a row takes one value from each. A text value
// that stops the table ends the call with this block's unflushed rows still in rows_, though
// earlier rows may already be written.
bool CsvWriter::records(const uint8_t* data, size_t count, uint64_t) {
  for (Column& column : columns_) parse(&column, data, count);
  for (size_t i = 0; i < count; i++) {
    const uint8_t* record = data + i * record_length_;
    rows_ += id_field_;
    for (size_t j = 0; j < columns_.size(); j++) {
      if (j > 0) rows_.push_back(',');
      const Column& column = columns_[j];
      if (column.kind == ColumnKind::text) {
        if (!append_text(column, record)) return false;
      } else {
        append_value(column, i);
      }
    }
    rows_.push_back('\n');
    // Bounds the text held for a large block; the flush at the end leaves nothing waiting between
    // blocks.
    if (rows_.size() >= ROWS_FLUSHED_AT && !flush()) return false;
  }
  return flush();
}

// rows_ is emptied even when the write fails, so those rows are not tried again.
bool CsvWriter::flush() {
  const bool written = out_->write(rows_.data(), rows_.size());
  rows_.clear();
  if (!written) stop_ = CsvStop::write_failed;
  return written;
}

}  // namespace quarnelo::tool
