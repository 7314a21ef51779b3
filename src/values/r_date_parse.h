// Date texts read as R's as.Date(x, "%Y%m%d") reads them, for the values
// that parse_dates() (src/values/field_values.h) leaves to R: R's strptime
// takes each of the year, month and day as a number of at most 4, 2 and 2
// digits, after any spaces (not tabs); the year runs from 0 to 9999, the
// month from 1 to 12, the day from 1 to 31; the date must exist (year 0 is a
// leap year, as in the proleptic Gregorian calendar); anything after the day
// is ignored. So "2016 101" is 2016-10-01, "2016011" 2016-01-01, "201601011"
// 2016-01-01, and "20160199" NA.
#ifndef QUARNELO_VALUES_R_DATE_PARSE_H
#define QUARNELO_VALUES_R_DATE_PARSE_H

#include <cstddef>
#include <cstdint>

namespace quarnelo {

// The date in the `size` bytes at `text` (a field's value, trimmed of
// spaces) as days since 1970-01-01; false where R gives NA.
bool read_r_date(const uint8_t* text, size_t size, int64_t* days);

}  // namespace quarnelo

#endif
