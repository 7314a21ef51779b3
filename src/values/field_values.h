// The values of a field, by the rules of R's foreign::read.dbf(), parsed a
// column at a time over a block of records.
//
// - Text: the field's bytes up to its first NUL, with leading and trailing
//   spaces (0x20) removed; nothing left means a missing value.
// - Numbers: the text value read as C's strtod() reads it (leading white
//   space, sign, digits, point, exponent, "inf", "nan", hexadecimal; the rest
//   of the text ignored); missing when it is empty or strtod() converts
//   nothing ("*", "abc", "- 3"). The result is exactly strtod()'s.
// - Integers (numeric fields without decimals): the number truncated toward
//   zero; missing and NaN become the missing value. A value beyond
//   -2147483646 to 2147483647 (integer_range.h), infinities
//   included, turns the column into doubles from that record on: the values
//   before it keep their truncated values, the later ones are full doubles
//   (and NaN stays NaN).
// - Dates: "YYYYMMDD" with a valid date from 0001-01-01 to 9999-12-31 is a
//   number of days since 1970-01-01; empty and "00000000" are missing; any
//   other value is irregular, and its text is for R's as.Date(x, "%Y%m%d")
//   to read, so that the result is exactly R's.
// - Logicals: the first byte of the text value: T, t, Y, y true; F, f, N, n
//   false; anything else (also "?" and an empty value) missing.
#ifndef QUARNELO_VALUES_FIELD_VALUES_H
#define QUARNELO_VALUES_FIELD_VALUES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarnelo {

// One field over a block of records: the field of the first record at
// `first`, that of the next one `stride` bytes further on.
struct FieldColumn {
  const uint8_t* first;
  size_t count;
  size_t stride;
  uint32_t width;
};

inline const uint8_t* field_at(const FieldColumn& column, size_t i) {
  return column.first + i * column.stride;
}

// A text value: size 0 means missing.
struct TextValue {
  const uint8_t* data;
  uint32_t size;
};

// Defined here: it is called once for every field of every record.
inline TextValue text_value(const uint8_t* field, uint32_t width) {
  // The bytes before the first NUL, eight at a time: fields are mostly
  // shorter than a call of memchr() costs. A word holds a zero byte when
  // subtracting one from each byte borrows.
  uint32_t size = 0;
  for (; size + 8 <= width; size += 8) {
    uint64_t word;
    std::memcpy(&word, field + size, sizeof word);
    if (((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0) break;
  }
  while (size < width && field[size] != 0) size++;
  const uint8_t* begin = field;
  const uint8_t* end = field + size;
  while (begin < end && *begin == ' ') begin++;
  while (end > begin && end[-1] == ' ') end--;
  return TextValue{begin, static_cast<uint32_t>(end - begin)};
}

// The number in a field; false when it is missing.
bool number_value(const uint8_t* field, uint32_t width, double* value);

// Parses a column of numbers into out[0 .. count), `missing` for missing
// values.
void parse_numbers(const FieldColumn& column, double* out, double missing);

// An integer column as it goes from block to block.
class IntegerColumn {
 public:
  // Whether the column has turned into doubles.
  bool is_double() const { return is_double_; }

  // Parses a block of an integer column. While the column is integer, values
  // go to ints[0 .. count). At the first value out of range it stops and
  // returns its index: the caller turns what it has so far into doubles
  // (missing_int into missing_double) and goes on with parse_doubles() from
  // that index. Returns count when the whole block was parsed.
  size_t parse_ints(const FieldColumn& column, int32_t* ints, int32_t missing);

  // Parses a block (or its rest) of a column that has turned into doubles.
  // Marks the column as double.
  void parse_doubles(const FieldColumn& column, double* doubles, double missing);

 private:
  bool is_double_ = false;
};

// Parses a column of dates into out[0 .. count) as days since 1970-01-01,
// `missing` for missing values and for texts that are no date. A text that is
// not YYYYMMDD with a valid date is irregular: it is read by R's rule for
// as.Date(x, "%Y%m%d") (values/r_date_parse.h), whatever bytes it holds, and
// its index is appended to `irregular`.
void parse_dates(const FieldColumn& column, double* out, double missing,
                 std::vector<size_t>* irregular);

// Parses a column of logicals into out[0 .. count): 1, 0 or `missing`.
void parse_logicals(const FieldColumn& column, int32_t* out, int32_t missing);

}  // namespace quarnelo

#endif
