/*
 * Reads text values as integers, doubles, logicals or dates, one conversion per column.
 * TextConversion::set() chooses the target once and, for dates, has DateFormat::parse() break the
 * format into pieces; read() then hands each value to the reader of that target. A reader must use
 * up the whole text, and on failure it returns false and leaves its output as it was. set() must
 * have succeeded before read() is called.
 */
#include "typed_values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "civil_date.h"

namespace quarnelo {

namespace {

// Plain comparisons, free of the locale and of the trouble that isdigit() has with negative chars.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the text is `word`, in any case.
bool is_word(const char* text, size_t size, const char* word) {
  // `word` must be in lower case, as only the text is lowered. The final test refuses a longer
  // text, such as "yesx" for "yes".
  size_t i = 0;
  for (; word[i] != '\0'; i++) {
    if (i >= size || lower(text[i]) != word[i]) return false;
  }
  return i == size;
}

// Reads `count` digits (or, with `shorter`, one when the next character is
// no digit) at `*at`.
bool read_digits(const char* text, size_t size, size_t* at, size_t count, bool shorter,
                 uint32_t* value) {
  uint32_t number = 0;
  size_t taken = 0;
  while (taken < count && *at + taken < size && is_digit(text[*at + taken])) {
    number = number * 10 + static_cast<uint32_t>(text[*at + taken] - '0');
    taken++;
  }
  // With `count` 2 and `shorter`, "5/" gives one digit and passes, while "/" gives none and fails.
  // `*at` and `*value` change only after this test.
  if (taken != count && !(shorter && taken == count - 1 && taken > 0)) return false;
  *at += taken;
  *value = number;
  return true;
}

}  // namespace

bool read_integer_text(const char* text, size_t size, int32_t* value) {
  size_t at = 0;
  bool negative = false;
  if (at < size && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Refuses an empty text and a lone sign.
  if (at == size) return false;
  int64_t number = 0;
  for (; at < size; at++) {
    if (!is_digit(text[at])) return false;
    number = number * 10 + (text[at] - '0');
    // Tested after each digit, so `number` cannot overflow however long the text is. The limit
    // applies before the sign: "-2147483648", which is R's missing integer, is refused, and
    // -2147483647 is the smallest result.
    if (number > std::numeric_limits<int32_t>::max()) return false;
  }
  *value = static_cast<int32_t>(negative ? -number : number);
  return true;
}

bool read_double_text(const char* text, size_t size, double* value) {
  size_t at = 0;
  bool negative = false;
  // The sign is taken here because from_chars() accepts no leading "+".
  if (at < size && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const char* rest = text + at;
  const size_t left = size - at;
  if (is_word(rest, left, "inf") || is_word(rest, left, "infinity")) {
    *value = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (is_word(rest, left, "nan")) {
    *value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // Digits first: from_chars would also take "inf" and hexadecimal forms.
  if (left == 0 || !(is_digit(rest[0]) || (rest[0] == '.' && left > 1 && is_digit(rest[1])))) {
    // A second sign stops here as well: from_chars() would read the "-5" left of "+-5".
    return false;
  }
  double number = 0;
  const std::from_chars_result read = std::from_chars(rest, rest + left, number);
  // The end pointer refuses trailing text: "0x10" is read as 0 and stops at the "x". A number
  // beyond a double's range, such as "1e999", is an error too, not an infinity.
  if (read.ec != std::errc() || read.ptr != rest + left) return false;
  *value = negative ? -number : number;
  return true;
}

bool read_logical_text(const char* text, size_t size, int32_t* value) {
  for (const char* word : {"t", "true", "y", "yes", "1"}) {
    if (is_word(text, size, word)) {
      *value = 1;
      return true;
    }
  }
  for (const char* word : {"f", "false", "n", "no", "0"}) {
    if (is_word(text, size, word)) {
      *value = 0;
      return true;
    }
  }
  return false;
}

bool DateFormat::parse(const std::string& format, std::string* problem) {
  // Allows the same object to be parsed again with another format.
  pieces_.clear();
  bool year = false, month = false, day = false;
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] != '%') {
      pieces_.push_back({Part::literal, format[i]});
      continue;
    }
    // Steps from the % to its letter; the loop's own i++ then passes the letter.
    if (++i == format.size()) {
      *problem = "it ends in a lone %";
      return false;
    }
    switch (format[i]) {
      case 'Y': pieces_.push_back({Part::year4, 0}); year = true; break;
      case 'y': pieces_.push_back({Part::year2, 0}); year = true; break;
      case 'm': pieces_.push_back({Part::month, 0}); month = true; break;
      case 'd': pieces_.push_back({Part::day, 0}); day = true; break;
      case '%': pieces_.push_back({Part::literal, '%'}); break;
      default:
        *problem = std::string("%") + format[i] + " is not one of %Y, %y, %m, %d and %%";
        return false;
    }
  }
  // A conversion may occur twice, or %Y beside %y; read() then keeps the value of the last one.
  if (!year || !month || !day) {
    *problem = "it needs a year (%Y or %y), a month (%m) and a day (%d)";
    return false;
  }
  return true;
}

// Walks the pieces and the text together: with "%d%m%Y", "05032021" gives day 5, month 3 and year
// 2021.
bool DateFormat::read(const char* text, size_t size, int64_t* days) const {
  size_t at = 0;
  uint32_t year = 0, month = 0, day = 0, number = 0;
  for (const Piece& piece : pieces_) {
    switch (piece.part) {
      case Part::literal:
        if (at >= size || text[at] != piece.literal) return false;
        at++;
        break;
      case Part::year4:
        if (!read_digits(text, size, &at, 4, false, &year)) return false;
        break;
      case Part::year2:
        if (!read_digits(text, size, &at, 2, false, &number)) return false;
        // "68" becomes 2068 and "69" becomes 1969.
        year = number + (number < 69 ? 2000 : 1900);
        break;
      case Part::month:
        if (!read_digits(text, size, &at, 2, true, &month)) return false;
        break;
      case Part::day:
        // Two digits are taken whenever they are there, with no second try: under "%d%m%Y",
        // "112011" gives day 11 and month 20, and fails at the year, for which two digits are
        // left.
        if (!read_digits(text, size, &at, 2, true, &day)) return false;
        break;
    }
  }
  // The digits were not checked for range, so a month of 13 gets as far as this test.
  if (at != size || !is_valid_date(year, month, day)) return false;
  *days = days_from_civil(year, month, day);
  return true;
}

bool TextConversion::set(const std::string& type, const std::string& date_format,
                         std::string* problem) {
  if (type == "integer") {
    target_ = Target::integer;
  } else if (type == "double") {
    target_ = Target::number;
  } else if (type == "logical") {
    target_ = Target::logical;
  } else if (type == "date") {
    target_ = Target::date;
    // `target_` is already set when the format fails, so after a false return the object needs a
    // successful set() before it is used.
    if (!format_.parse(date_format, problem)) {
      *problem = "the date format is not valid: " + *problem;
      return false;
    }
  } else {
    *problem = "unknown column type '" + type + "'";
    return false;
  }
  return true;
}

// One double serves all four targets, and each 32-bit integer fits it exactly.
bool TextConversion::read(const char* text, size_t size, double* value) const {
  switch (target_) {
    case Target::integer: {
      int32_t number = 0;
      if (!read_integer_text(text, size, &number)) return false;
      *value = number;
      return true;
    }
    case Target::logical: {
      int32_t flag = 0;
      if (!read_logical_text(text, size, &flag)) return false;
      *value = flag;
      return true;
    }
    case Target::number:
      return read_double_text(text, size, value);
    case Target::date: {
      int64_t days = 0;
      if (!format_.read(text, size, &days)) return false;
      *value = static_cast<double>(days);
      return true;
    }
  }
  return false;
}

}  // namespace quarnelo
