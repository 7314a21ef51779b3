// Text values read as the column types that a reader's col_types asks for
// (R's col_types of read_dbc()): integers, doubles, logicals, and dates in a
// strptime-like format such as "%d%m%Y", in which the SIM and SINASC
// systems store dates as text. Each reader takes the whole text of a value
// (trimmed, as the table reader gives it) and says whether it is one.
#ifndef QUARNELO_VALUES_TYPED_VALUES_H
#define QUARNELO_VALUES_TYPED_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnelo {

// An optional sign and decimal digits, within R's integers (whose smallest
// value is its missing value).
bool read_integer_text(const char* text, size_t size, int32_t* value);

// A decimal number with an optional sign, fraction and exponent, or Inf,
// -Inf, NaN (in any case).
bool read_double_text(const char* text, size_t size, double* value);

// T, TRUE, Y, YES, 1 (in any case) as 1; F, FALSE, N, NO, 0 as 0.
bool read_logical_text(const char* text, size_t size, int32_t* value);

// A date format: %Y (four digits), %y (two: 69-99 the 1900s, 00-68 the
// 2000s, as strptime), %m and %d (two digits, or one before a character
// that is no digit), %% and any other character as itself.
class DateFormat {
 public:
  // False, with `problem` set, for a format that is no such format.
  bool parse(const std::string& format, std::string* problem);
  // Days since 1970-01-01 of a valid date in the format.
  bool read(const char* text, size_t size, int64_t* days) const;

 private:
  enum class Part : uint8_t { year4, year2, month, day, literal };
  struct Piece {
    Part part;
    char literal;
  };
  std::vector<Piece> pieces_;
};

// The conversion of a column's text into one of the types above: the rules
// shared by every reader that takes col_types (R's read_dbc() after
// reading, the Parquet columns while writing).
class TextConversion {
 public:
  enum class Target : uint8_t { integer, number, logical, date };

  // `type`: "integer", "double", "logical" or "date" (with `date_format`).
  // False, with `problem` set, for another type or a format that is none.
  bool set(const std::string& type, const std::string& date_format, std::string* problem);
  Target target() const { return target_; }
  // One value (a non-empty text): an integer, a logical as 0 or 1, a
  // double or a date's days since 1970-01-01; false when it is none.
  bool read(const char* text, size_t size, double* value) const;

 private:
  Target target_ = Target::integer;
  DateFormat format_;
};

}  // namespace quarnelo

#endif
