// Dates as ISO 8601 text: YYYY-MM-DD, the year in at least four digits.
#ifndef QUARNELO_DBC_DATE_TEXT_H
#define QUARNELO_DBC_DATE_TEXT_H

#include <cstdint>
#include <string>

namespace quarnelo::tool {

// Appends the date `days` after 1970-01-01 (proleptic Gregorian calendar;
// any year from 0 to 9999).
void append_date(int64_t days, std::string* out);

}  // namespace quarnelo::tool

#endif
