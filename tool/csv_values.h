// Values as CSV fields (RFC 4180, UTF-8), as R's read_dbc() gives them:
// missing values are empty fields; text is quoted, its quotes doubled, when
// it holds a comma, a quote, a carriage return or a line feed; doubles in
// the shortest form that reads back as the same double, non-finite ones as
// "NaN", "Inf" and "-Inf"; logicals as TRUE and FALSE; dates as YYYY-MM-DD.
#ifndef QUARNELO_DBC_CSV_VALUES_H
#define QUARNELO_DBC_CSV_VALUES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace quarnelo::tool {

// R's missing double is a NaN whose low word is 1954, told from other NaNs
// by that word alone (R_IsNA); parsers write it for missing values.
constexpr uint64_t R_MISSING_DOUBLE_BITS = 0x7FF00000000007A2ull;
inline double r_missing_double() {
  double value;
  std::memcpy(&value, &R_MISSING_DOUBLE_BITS, sizeof value);
  return value;
}
inline bool is_r_missing(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return value != value && static_cast<uint32_t>(bits) == 1954;
}

// The missing integer and logical, as R has them.
constexpr int32_t R_MISSING_INT = INT32_MIN;

void append_text_field(const char* data, size_t size, std::string* out);
void append_double_field(double value, std::string* out);
void append_int_field(int32_t value, std::string* out);
void append_logical_field(int32_t value, std::string* out);
// `days` since 1970-01-01, or an R missing double.
void append_date_field(double days, std::string* out);

}  // namespace quarnelo::tool

#endif
