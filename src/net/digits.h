// Fixed runs of decimal digits in names and listings.
#ifndef QUARNELO_NET_DIGITS_H
#define QUARNELO_NET_DIGITS_H

#include <cstddef>
#include <string>

namespace quarnelo {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits (at most 9) at `text[at]`.
inline bool read_digits(const std::string& text, size_t at, size_t count, int* value) {
  if (count > 9 || at > text.size() || count > text.size() - at) return false;
  int result = 0;
  for (size_t i = at; i < at + count; i++) {
    if (!is_digit(text[i])) return false;
    result = result * 10 + (text[i] - '0');
  }
  *value = result;
  return true;
}

}  // namespace quarnelo

#endif
