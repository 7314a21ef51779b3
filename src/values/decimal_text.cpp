#include "decimal_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace quarnelo {

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;

// A sign, digits, at most one point and digits, and nothing else, with at
// least one digit. The digits, point removed, make a mantissa below 2^53
// and the point is at most 22 digits from the end: then the mantissa and the
// power of ten are exact doubles and one division rounds correctly, so the
// result is strtod()'s bit for bit (Clinger's fast path).
bool read_plain_decimal(const uint8_t* text, size_t size, double* value) {
  size_t at = 0;
  bool negative = false;
  if (at < size && (text[at] == '-' || text[at] == '+')) {
    negative = text[at] == '-';
    at++;
  }
  uint64_t mantissa = 0;
  int digits = 0;      // digits read, leading zeros included
  int fraction = -1;   // digits after the point, -1 before a point
  for (; at < size; at++) {
    const uint8_t c = text[at];
    if (c >= '0' && c <= '9') {
      // 19 digits cannot overflow 64 bits; past that the mantissa is too
      // large for the fast path anyway, unless it is all leading zeros.
      if (mantissa >= kMaxExactMantissa) return false;
      mantissa = mantissa * 10 + (c - '0');
      digits++;
      if (fraction >= 0) fraction++;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (digits == 0 || mantissa >= kMaxExactMantissa || fraction > kMaxExactPower) return false;
  double result = static_cast<double>(mantissa);
  if (fraction > 0) result /= kExactPowers[fraction];
  *value = negative ? -result : result;
  return true;
}

bool read_with_strtod(const char* text, double* value) {
  char* end = nullptr;
  const double result = std::strtod(text, &end);
  if (end == text) return false;
  *value = result;
  return true;
}

}  // namespace

bool read_decimal(const uint8_t* text, size_t size, double* value) {
  if (read_plain_decimal(text, size, value)) return true;
  // Fields are at most 255 bytes wide; longer text takes the heap.
  char copy[256];
  if (size < sizeof copy) {
    if (size > 0) std::memcpy(copy, text, size);
    copy[size] = '\0';
    return read_with_strtod(copy, value);
  }
  const std::string long_copy(reinterpret_cast<const char*>(text), size);
  return read_with_strtod(long_copy.c_str(), value);
}

}  // namespace quarnelo
