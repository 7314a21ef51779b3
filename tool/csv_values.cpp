/*
 * Appends single values to a CSV text without separators, so the caller places the commas and line
 * ends. A missing number, logical or date appends nothing, which leaves its field empty.
 */
#include "csv_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quarnelo::tool {
namespace {

// Appends the date `days` after 1970-01-01 as YYYY-MM-DD (proleptic
// Gregorian calendar; any year from 0 to 9999).
void append_date(int64_t days, std::string* out) {
  // Counted in eras of 400 years (146097 days) from 0000-03-01, so that the
  // leap day ends each counted year; the inverse of days_from_civil().
  const int64_t shifted = days + 719468;
  // Division truncates toward zero, so negative counts are lowered first to round down: -1 gives
  // era -1 and day 146096 of it, not era 0 and day -1.
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t day_of_era = shifted - era * 146097;
  // The leap days are taken out before dividing by 365: day 1460, the first leap day, gives 1459 /
  // 365 = 3 and so stays in year 3.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March, in runs of five that last 153 days. For `days` 0, day_of_year is 306,
  // shifted_month 10 and day 1: January 1.
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  // January and February close a year counted from the March before, hence the 1 added: 1969
  // becomes 1970 for `days` 0.
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                              static_cast<long long>(month), static_cast<long long>(day));
  out->append(text, static_cast<size_t>(n));
}

}  // namespace

void append_text_field(const char* data, size_t size, std::string* out) {
  bool quoted = false;
  for (size_t i = 0; i < size && !quoted; i++) {
    const char c = data[i];
    quoted = c == ',' || c == '"' || c == '\n' || c == '\r';
  }
  if (!quoted) {
    out->append(data, size);
    return;
  }
  out->push_back('"');
  // So a"b is written as "a""b".
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '"') out->push_back('"');
    out->push_back(data[i]);
  }
  out->push_back('"');
}

void append_double_field(double value, std::string* out) {
  // This test comes before isnan(), since R's missing double is itself a NaN and would be written
  // as "NaN".
  if (is_r_missing(value)) return;
  if (std::isnan(value)) {
    out->append("NaN");
  } else if (std::isinf(value)) {
    out->append(value > 0 ? "Inf" : "-Inf");
  } else {
    char text[32];
    // to_chars() ends the text with no null byte, so result.ptr marks its end.
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    out->append(text, result.ptr);
  }
}

void append_int_field(int32_t value, std::string* out) {
  if (value == R_MISSING_INT) return;
  char text[16];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  out->append(text, result.ptr);
}

void append_logical_field(int32_t value, std::string* out) {
  if (value == R_MISSING_INT) return;
  out->append(value != 0 ? "TRUE" : "FALSE");
}

void append_date_field(double days, std::string* out) {
  // Tested before the cast, as a NaN has no integer value.
  if (is_r_missing(days)) return;
  append_date(static_cast<int64_t>(days), out);
}

}  // namespace quarnelo::tool
