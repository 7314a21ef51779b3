/*
 * Converts calendar dates to day counts with integer arithmetic alone. read_regular_date() checks
 * the digits, then the date, and only then calls days_from_civil(), which does not validate its
 * arguments.
 */
#include "civil_date.h"

namespace quarnelo {

namespace {

bool is_leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint32_t two_digits(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] - '0') * 10 + static_cast<uint32_t>(p[1] - '0');
}

}  // namespace

// Counts in eras of 400 years (146097 days) from 0000-03-01, so that the
// leap day ends each counted year.
int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day) {
  // January and February belong to the counted year before: 1970-01-01 becomes year 1969, shifted
  // month 10, day_of_year 306, and comes out as 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  // Integer division truncates toward zero, so negative years are lowered by 399 to round down:
  // year -1 gives era -1 and year_of_era 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  const int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool is_valid_date(int64_t year, uint32_t month, uint32_t day) {
  static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const uint32_t last = month == 2 && is_leap(year) ? 29u : kDays[month - 1];
  return day <= last;
}

bool read_regular_date(const uint8_t* text, size_t size, int64_t* days) {
  if (size != 8) return false;
  for (size_t i = 0; i < 8; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int64_t year = two_digits(text) * 100 + two_digits(text + 2);
  const uint32_t month = two_digits(text + 4);
  const uint32_t day = two_digits(text + 6);
  if (year < 1 || !is_valid_date(year, month, day)) return false;
  *days = days_from_civil(year, month, day);
  return true;
}

}  // namespace quarnelo
