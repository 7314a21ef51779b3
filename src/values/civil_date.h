// Dates of the proleptic Gregorian calendar as days since 1970-01-01, the
// form of R's Date class.
#ifndef QUARNELO_VALUES_CIVIL_DATE_H
#define QUARNELO_VALUES_CIVIL_DATE_H

#include <cstddef>
#include <cstdint>

namespace quarnelo {

// Days from 1970-01-01 to a valid date (month 1-12, day within the month).
int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day);

// Whether `day` exists in that month of that year.
bool is_valid_date(int64_t year, uint32_t month, uint32_t day);

// Reads exactly 8 ASCII digits "YYYYMMDD" of a valid date in years 1-9999;
// false for anything else.
bool read_regular_date(const uint8_t* text, size_t size, int64_t* days);

}  // namespace quarnelo

#endif
