#include "r_date_parse.h"

#include "civil_date.h"

namespace quarnelo {

namespace {

// One number of R's strptime: spaces skipped, then at least one digit and
// at most `digits`, whatever their value: "99" is a day of 99, not 9.
bool read_number(const uint8_t* text, size_t size, size_t* at, uint32_t smallest,
                 uint32_t largest, int digits, uint32_t* value) {
  size_t i = *at;
  while (i < size && text[i] == ' ') i++;
  if (i >= size || text[i] < '0' || text[i] > '9') return false;
  uint32_t number = 0;
  do {
    number = number * 10 + static_cast<uint32_t>(text[i++] - '0');
  } while (--digits > 0 && i < size && text[i] >= '0' && text[i] <= '9');
  if (number < smallest || number > largest) return false;
  *at = i;
  *value = number;
  return true;
}

}  // namespace

bool read_r_date(const uint8_t* text, size_t size, int64_t* days) {
  size_t at = 0;
  uint32_t year = 0;
  uint32_t month = 0;
  uint32_t day = 0;
  if (!read_number(text, size, &at, 0, 9999, 4, &year) ||
      !read_number(text, size, &at, 1, 12, 2, &month) ||
      !read_number(text, size, &at, 1, 31, 2, &day) || !is_valid_date(year, month, day)) {
    return false;
  }
  *days = days_from_civil(year, month, day);
  return true;
}

}  // namespace quarnelo
