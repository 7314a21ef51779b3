/*
 * Parses blocks of fixed-width records into typed column arrays and passes them to a
 * ParquetWriter. header() must come first, as it finds where each column's field lies in a record;
 * records() then fills one Buffer per column, points that column's ColumnValues at it and writes
 * the block once all are filled. When something stands in the way, the call returns false and
 * stop_ holds the reason, with the block not written if a column caused it. Buffers are reused for
 * each block, while the automatic encoding, the integer parsing state and the conversion problems
 * carry over from one block to the next.
 */
#include "record_columns.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace quarnelo {
namespace {

// Missing values while a block is parsed: values that no field yields.
constexpr int32_t MISSING_INT = std::numeric_limits<int32_t>::min();
constexpr int32_t MISSING_LOGICAL = -1;
// A NaN of its own, told apart from the NaN that "nan" reads as by its bits.
constexpr uint64_t MISSING_DOUBLE_BITS = 0x7FF00000000007A2ull;

double missing_double() {
  double value;
  std::memcpy(&value, &MISSING_DOUBLE_BITS, sizeof value);
  return value;
}

// Compared by bits, because a NaN is unequal even to itself and other NaNs must count as values.
bool is_missing_double(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits == MISSING_DOUBLE_BITS;
}

// The range of doubles that INT64 holds once truncated.
constexpr double INT64_LIMIT = 9223372036854775807.0;

}  // namespace

ParquetType parquet_type_of(ColumnKind kind, uint32_t width) {
  switch (kind) {
    case ColumnKind::text: return ParquetType::text;
    // The field's width decides, before any value is seen. A narrow field may still hold a number
    // that INT32 cannot, which fill_int32() reports as a need to widen.
    case ColumnKind::integer: return width <= INT32_FIELD_WIDTH ? ParquetType::int32 : ParquetType::int64;
    case ColumnKind::number: return ParquetType::float64;
    case ColumnKind::date: return ParquetType::date;
    case ColumnKind::logical: return ParquetType::boolean;
  }
  return ParquetType::text;
}

RecordColumns::RecordColumns(ParquetWriter* writer, std::vector<ColumnSource> sources,
                             TextEncoding encoding, bool automatic, bool require_utf8)
    : writer_(writer), sources_(std::move(sources)), encoding_(encoding), automatic_(automatic),
      require_utf8_(require_utf8), buffers_(sources_.size()),
      values_(sources_.size()), problems_(sources_.size()) {}

TextEncoding RecordColumns::encoding() const { return automatic_ ? auto_.encoding() : encoding_; }

bool RecordColumns::header(const DbfHeader& header) {
  record_length_ = header.record_length;
  // Starts the integer parsing state afresh for this header, so that what an earlier one led to
  // does not affect how its records are read.
  integers_.assign(sources_.size(), IntegerColumn());
  std::vector<int> fields;
  for (const ColumnSource& source : sources_) fields.push_back(source.field);
  if (!lay_out_fields(header, fields, &layout_)) {
    stop_ = ColumnsStop::plan_mismatch;
    return false;
  }
  return true;
}

bool RecordColumns::records(const uint8_t* data, size_t count, uint64_t first) {
  // Checked for the whole block before any column is filled, since text may have been written
  // under an encoding that this block rules out. The caller learns of it through not_utf8.
  if (automatic_ && auto_.check(data, count, record_length_, layout_.text_fields) ==
                        AutoEncoding::Step::start_again) {
    stop_ = ColumnsStop::not_utf8;
    return false;
  }
  for (size_t j = 0; j < sources_.size(); j++) {
    Buffer& buffer = buffers_[j];
    // Sized before its address is taken below. The fill functions write into it but must not
    // resize it, or values.present would point at freed memory.
    buffer.present.resize(count);
    ColumnValues& values = values_[j];
    values = ColumnValues();
    values.present = buffer.present.data();
    // No bytes to parse for this column here. It gets its constant text in every row, or missing
    // values if it has none. The rows share one ByteRange into the source's own string, so the
    // text is not copied.
    if (layout_.slices[j].width == 0) {
      const ColumnSource& source = sources_[j];
      const bool constant = source.has_constant && source.type == ParquetType::text;
      std::memset(buffer.present.data(), constant ? 1 : 0, count);
      // The arrays are not read for missing rows, but must exist.
      buffer.texts.assign(count, ByteRange{reinterpret_cast<const uint8_t*>(source.constant.data()),
                                           static_cast<uint32_t>(source.constant.size())});
      buffer.int32s.assign(count, 0);
      buffer.int64s.assign(count, 0);
      buffer.doubles.assign(count, 0);
      values.texts = buffer.texts.data();
      values.int32s = buffer.int32s.data();
      values.int64s = buffer.int64s.data();
      values.doubles = buffer.doubles.data();
      continue;
    }
    // A value's address is the field's offset plus whole records: with offset 11 and records of 50
    // bytes, row 2 starts at data + 111.
    const FieldSlice slice = layout_.slices[j];
    if (!fill(j, FieldColumn{data + slice.offset, count, record_length_, slice.width}, first)) {
      return false;
    }
  }
  // Reached only when every column was filled, so a column that stops midway cannot leave the
  // others a block ahead.
  if (!writer_->write(count, values_.data())) {
    stop_ = ColumnsStop::write_failed;
    return false;
  }
  return true;
}

bool RecordColumns::fill(size_t j, const FieldColumn& field, uint64_t first) {
  // Comes before the switch, because the type of such a column is the conversion's result and not
  // the way its field is stored.
  if (sources_[j].converted) {
    fill_converted(j, field, first);
    return true;
  }
  switch (sources_[j].type) {
    case ParquetType::text:
      fill_text(j, field);
      // fill_text() returns nothing, so a text that is not valid UTF-8 is seen through stop_.
      return stop_ == ColumnsStop::none;
    case ParquetType::int32:
      return fill_int32(j, field);
    case ParquetType::int64:
      return fill_int64(j, field);
    case ParquetType::float64:
      fill_double(j, field);
      return true;
    case ParquetType::date:
      fill_dates(j, field);
      return true;
    case ParquetType::boolean:
      fill_logicals(j, field);
      return true;
  }
  return true;
}

// ASCII texts are not copied: they point into the record block, which must stay in place until
// write() returns. Other texts are converted into one shared string, and their pointers are set in
// a second pass.
void RecordColumns::fill_text(size_t j, const FieldColumn& field) {
  Buffer& buffer = buffers_[j];
  buffer.texts.resize(field.count);
  buffer.converted.clear();
  buffer.converted_rows.clear();
  buffer.converted_at.clear();
  const TextEncoding encoding = this->encoding();
  for (size_t i = 0; i < field.count; i++) {
    const uint8_t* bytes = field_at(field, i);
    const TextValue value = text_value(bytes, field.width);
    // An empty text counts as missing, so no empty strings reach the file as values.
    buffer.present[i] = value.size != 0;
    if (value.size == 0 || is_ascii(value.data, value.size)) {
      buffer.texts[i] = ByteRange{value.data, value.size};
      continue;
    }
    if (require_utf8_ && !field_is_utf8(bytes, field.width)) {
      bad_text_.assign(reinterpret_cast<const char*>(value.data), value.size);
      stop_ = ColumnsStop::invalid_utf8;
      return;
    }
    // Its offset for now: `converted` may move as it grows.
    const size_t offset = buffer.converted.size();
    append_utf8(value, encoding, &buffer.converted);
    buffer.texts[i] = ByteRange{nullptr, static_cast<uint32_t>(buffer.converted.size() - offset)};
    buffer.converted_rows.push_back(i);
    buffer.converted_at.push_back(offset);
  }
  // The string has stopped growing, so its address is final. If two texts were converted to 5 and
  // 3 bytes, their offsets 0 and 5 become base and base + 5.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(buffer.converted.data());
  for (size_t k = 0; k < buffer.converted_rows.size(); k++) {
    buffer.texts[buffer.converted_rows[k]].data = base + buffer.converted_at[k];
  }
  values_[j].texts = buffer.texts.data();
}

bool RecordColumns::fill_int32(size_t j, const FieldColumn& field) {
  Buffer& buffer = buffers_[j];
  buffer.int32s.resize(field.count);
  IntegerColumn parser;
  const size_t parsed = parser.parse_ints(field, buffer.int32s.data(), MISSING_INT);
  // Parsing stopped before the end at a value that INT32 cannot take. The column and the type it
  // needs are left for the caller, and the block is not written.
  if (parsed < field.count) {
    widen_column_ = j;
    widen_to_ = ParquetType::float64;
    stop_ = ColumnsStop::widen;
    return false;
  }
  for (size_t i = 0; i < field.count; i++) buffer.present[i] = buffer.int32s[i] != MISSING_INT;
  values_[j].int32s = buffer.int32s.data();
  return true;
}

bool RecordColumns::fill_int64(size_t j, const FieldColumn& field) {
  Buffer& buffer = buffers_[j];
  buffer.int64s.resize(field.count);
  int_scratch_.resize(field.count);
  IntegerColumn parser;
  const size_t parsed = parser.parse_ints(field, int_scratch_.data(), MISSING_INT);
  // The leading rows that fit INT32 are just copied. A missing one carries the marker along, which
  // does no harm, as its row is flagged missing and not read.
  for (size_t i = 0; i < parsed; i++) {
    buffer.present[i] = int_scratch_[i] != MISSING_INT;
    buffer.int64s[i] = int_scratch_[i];
  }
  // Past R's integers: the number truncated toward zero, while INT64 holds it.
  for (size_t i = parsed; i < field.count; i++) {
    double value;
    if (!number_value(field_at(field, i), field.width, &value) || std::isnan(value)) {
      buffer.present[i] = 0;
      buffer.int64s[i] = 0;
      continue;
    }
    const double whole = std::trunc(value);
    // For example 3000000000.7 is kept as 3000000000, while 1e19 or an infinity asks for a float64
    // column. The test comes before the cast, which is undefined in C++ for a value out of range.
    if (!(whole >= -INT64_LIMIT && whole < INT64_LIMIT)) {
      widen_column_ = j;
      widen_to_ = ParquetType::float64;
      stop_ = ColumnsStop::widen;
      return false;
    }
    buffer.present[i] = 1;
    buffer.int64s[i] = static_cast<int64_t>(whole);
  }
  values_[j].int64s = buffer.int64s.data();
  return true;
}

void RecordColumns::fill_double(size_t j, const FieldColumn& field) {
  Buffer& buffer = buffers_[j];
  buffer.doubles.resize(field.count);
  double* doubles = buffer.doubles.data();
  const double missing = missing_double();
  if (layout_.kinds[j] != ColumnKind::integer) {
    parse_numbers(field, doubles, missing);
  } else {
    // As read_dbc() reads an integer column that turns into doubles:
    // truncated until its first value beyond R's integers, whole after.
    IntegerColumn& state = integers_[j];
    size_t parsed = 0;
    if (!state.is_double()) {
      int_scratch_.resize(field.count);
      parsed = state.parse_ints(field, int_scratch_.data(), MISSING_INT);
      for (size_t i = 0; i < parsed; i++) {
        doubles[i] = int_scratch_[i] == MISSING_INT ? missing : static_cast<double>(int_scratch_[i]);
      }
    }
    // The rest of the block starts at the row where parse_ints() stopped, and its results go
    // behind those already stored. If the state had turned before, `parsed` is 0 and this covers
    // the whole block.
    if (parsed < field.count) {
      FieldColumn rest = field;
      rest.first = field_at(field, parsed);
      rest.count = field.count - parsed;
      state.parse_doubles(rest, doubles + parsed, missing);
    }
  }
  for (size_t i = 0; i < field.count; i++) buffer.present[i] = !is_missing_double(doubles[i]);
  values_[j].doubles = doubles;
}

void RecordColumns::fill_dates(size_t j, const FieldColumn& field) {
  Buffer& buffer = buffers_[j];
  buffer.doubles.resize(field.count);
  buffer.int32s.resize(field.count);
  // Cleared on each call, so it holds what parse_dates() reported for this column and block alone.
  irregular_.clear();
  const double missing = missing_double();
  parse_dates(field, buffer.doubles.data(), missing, &irregular_);
  for (size_t i = 0; i < field.count; i++) {
    const double days = buffer.doubles[i];
    buffer.present[i] = !is_missing_double(days);
    // Days are parsed as doubles but stored as INT32. The flag is tested first because casting the
    // missing marker, a NaN, is undefined.
    buffer.int32s[i] = buffer.present[i] ? static_cast<int32_t>(days) : 0;
  }
  values_[j].int32s = buffer.int32s.data();
}

void RecordColumns::fill_logicals(size_t j, const FieldColumn& field) {
  Buffer& buffer = buffers_[j];
  buffer.int32s.resize(field.count);
  // A logical is 0 or 1 when present, so -1 is free to mark a missing one.
  parse_logicals(field, buffer.int32s.data(), MISSING_LOGICAL);
  for (size_t i = 0; i < field.count; i++) buffer.present[i] = buffer.int32s[i] != MISSING_LOGICAL;
  values_[j].int32s = buffer.int32s.data();
}

void RecordColumns::fill_converted(size_t j, const FieldColumn& field, uint64_t first) {
  Buffer& buffer = buffers_[j];
  const ParquetType type = sources_[j].type;
  const bool whole = type == ParquetType::int32 || type == ParquetType::date ||
                     type == ParquetType::boolean;
  // Picks the array that is filled and, at the end, handed to the writer; both choices must agree
  // with the one the writer reads for this type.
  if (whole) {
    buffer.int32s.resize(field.count);
  } else {
    buffer.doubles.resize(field.count);
  }
  const TextConversion& conversion = sources_[j].conversion;
  ColumnProblems& problems = problems_[j];
  for (size_t i = 0; i < field.count; i++) {
    const TextValue text = text_value(field_at(field, i), field.width);
    double value = 0;
    // An empty text is not passed to the conversion: it is a missing value and no problem, which
    // is why it is skipped below as well.
    const bool fits = text.size != 0 &&
                      conversion.read(reinterpret_cast<const char*>(text.data), text.size, &value);
    buffer.present[i] = fits;
    if (whole) {
      // Every such value is within INT32: R's integers, 0 or 1, and days
      // of four-digit years.
      buffer.int32s[i] = fits ? static_cast<int32_t>(value) : 0;
    } else {
      buffer.doubles[i] = fits ? value : 0;
    }
    if (fits || text.size == 0) continue;
    // All misfits are counted, but only the first PROBLEM_EXAMPLES are kept with their text, so
    // memory stays bounded on a bad column. Adding `first` turns the row in the block into its
    // number over all records.
    problems.count++;
    if (problems.rows.size() < PROBLEM_EXAMPLES) {
      problems.rows.push_back(first + i);
      problems.values.emplace_back();
      append_utf8(text, encoding(), &problems.values.back());
    }
  }
  if (whole) {
    values_[j].int32s = buffer.int32s.data();
  } else {
    values_[j].doubles = buffer.doubles.data();
  }
}

}  // namespace quarnelo
