/*
 * Scans records as they stream past for two things: whether the text is UTF-8, and the first
 * record in which each chosen integer field leaves R's integer range. header() resets the survey
 * and works out the field slices that records() applies to each batch, so it must be called first.
 * Within a table each finding is settled once, and its check is then skipped for later batches.
 */
#include "table_survey.h"

#include <utility>

#include "values/column_kind.h"
#include "values/field_values.h"
#include "values/integer_range.h"

namespace quarnelo {

std::vector<FieldSlice> text_field_slices(const DbfHeader& header) {
  std::vector<FieldSlice> slices;
  for (const DbfField& field : header.fields) {
    if (column_kind(field) == ColumnKind::text) {
      slices.push_back(FieldSlice{field.offset, field.length});
    }
  }
  return slices;
}

SurveySink::SurveySink(bool check_text, std::vector<uint32_t> integer_fields)
    : check_text_(check_text), integer_fields_(std::move(integer_fields)) {}

bool SurveySink::header(const DbfHeader& header) {
  record_length_ = header.record_length;
  survey_ = TableSurvey();
  survey_.integer_overflow_at.assign(header.fields.size(), NEVER);
  text_fields_.clear();
  if (check_text_) {
    text_fields_ = text_field_slices(header);
    for (const DbfField& field : header.fields) {
      const auto* name = reinterpret_cast<const uint8_t*>(field.name.data());
      // A field name that is not UTF-8 settles the question before any record is looked at.
      if (!is_utf8(name, field.name.size(), true, nullptr)) survey_.text_is_utf8 = false;
    }
  }
  // Only integer fields can turn into doubles; other indices are dropped.
  std::vector<uint32_t> kept;
  integer_slices_.clear();
  for (uint32_t index : integer_fields_) {
    if (index >= header.fields.size()) continue;
    const DbfField& field = header.fields[index];
    if (column_kind(field) != ColumnKind::integer) continue;
    kept.push_back(index);
    integer_slices_.push_back(FieldSlice{field.offset, field.length});
  }
  // From here on, entry j of integer_fields_ and of integer_slices_ is the same field, which
  // records() relies on.
  integer_fields_ = std::move(kept);
  return true;
}

bool SurveySink::records(const uint8_t* data, size_t count, uint64_t first) {
  if (check_text_ && survey_.text_is_utf8 &&
      first_non_utf8_record(data, count, record_length_, text_fields_) < count) {
    survey_.text_is_utf8 = false;
  }
  // Field by field rather than record by record, so that a column can be left at its first
  // overflow.
  for (size_t j = 0; j < integer_slices_.size(); j++) {
    uint64_t& overflow_at = survey_.integer_overflow_at[integer_fields_[j]];
    if (overflow_at != NEVER) continue;
    const FieldSlice& slice = integer_slices_[j];
    const uint8_t* field = data + slice.offset;
    for (size_t i = 0; i < count; i++, field += record_length_) {
      double value;
      if (number_value(field, slice.width, &value) && is_beyond_integers(value)) {
        // In a batch whose first record is 500, an overflow at i = 3 is kept as 503.
        overflow_at = first + i;
        break;
      }
    }
  }
  return true;
}

}  // namespace quarnelo
