/*
 * Parses one column of fixed-width fields at a time into caller-supplied arrays, writing the
 * caller's missing value where a field yields none. Each parser takes its text from text_value()
 * first. Integer columns go through parse_ints() until a value does not fit, and parse_doubles()
 * is the way to read them as doubles instead.
 */
#include "field_values.h"

#include <cstring>

#include "civil_date.h"
#include "decimal_text.h"
#include "integer_range.h"
#include "r_date_parse.h"

namespace quarnelo {

bool number_value(const uint8_t* field, uint32_t width, double* value) {
  const TextValue text = text_value(field, width);
  return text.size != 0 && read_decimal(text.data, text.size, value);
}

void parse_numbers(const FieldColumn& column, double* out, double missing) {
  for (size_t i = 0; i < column.count; i++) {
    double value;
    out[i] = number_value(field_at(column, i), column.width, &value) ? value : missing;
  }
}

size_t IntegerColumn::parse_ints(const FieldColumn& column, int32_t* ints, int32_t missing) {
  for (size_t i = 0; i < column.count; i++) {
    double value;
    // The self-comparison is true only for NaN, which strtod() can produce from text and which has
    // no integer form.
    if (!number_value(field_at(column, i), column.width, &value) || value != value) {
      ints[i] = missing;
    } else if (is_beyond_integers(value)) {
      // The index of the first value out of range; entries from here on are not written. A return
      // equal to column.count means every row was converted.
      return i;
    } else {
      // In range, so the conversion is defined: it truncates toward zero.
      ints[i] = static_cast<int32_t>(value);
    }
  }
  return column.count;
}

void IntegerColumn::parse_doubles(const FieldColumn& column, double* doubles, double missing) {
  is_double_ = true;
  parse_numbers(column, doubles, missing);
}

void parse_dates(const FieldColumn& column, double* out, double missing,
                 std::vector<size_t>* irregular) {
  for (size_t i = 0; i < column.count; i++) {
    const TextValue text = text_value(field_at(column, i), column.width);
    int64_t days;
    if (read_regular_date(text.data, text.size, &days)) {
      out[i] = static_cast<double>(days);
      continue;
    }
    out[i] = missing;
    // Blank and all-zero dates are plain missing values and are not reported as irregular.
    const bool is_missing = text.size == 0 || (text.size == 8 && std::memcmp(text.data, "00000000", 8) == 0);
    if (is_missing) continue;
    // Recorded before the second attempt, so irregular also lists rows that read_r_date() manages
    // to read. Indexes are appended to what the vector holds.
    irregular->push_back(i);
    if (read_r_date(text.data, text.size, &days)) out[i] = static_cast<double>(days);
  }
}

void parse_logicals(const FieldColumn& column, int32_t* out, int32_t missing) {
  for (size_t i = 0; i < column.count; i++) {
    const TextValue text = text_value(field_at(column, i), column.width);
    int32_t value = missing;
    if (text.size != 0) {
      // Only the first byte counts, so "True" and "Yes" give 1, and "?" stays missing.
      switch (text.data[0]) {
        case 'T': case 't': case 'Y': case 'y':
          value = 1;
          break;
        case 'F': case 'f': case 'N': case 'n':
          value = 0;
          break;
        default:
          break;
      }
    }
    out[i] = value;
  }
}

}  // namespace quarnelo
