// The range of R's integers: NA takes the one 32-bit value below it.
#ifndef QUARNELO_VALUES_INTEGER_RANGE_H
#define QUARNELO_VALUES_INTEGER_RANGE_H

namespace quarnelo {

// The range of values that an integer field keeps as integers, as
// foreign::read.dbf() has it: -2147483646 to 2147483647.
constexpr double INTEGER_FIELD_MAX = 2147483647.0;
constexpr double INTEGER_FIELD_MIN = -2147483646.0;

// Whether a number read from an integer field turns its column into doubles:
// beyond that range, infinities included; NaN does not.
inline bool is_beyond_integers(double value) {
  return value > INTEGER_FIELD_MAX || value < INTEGER_FIELD_MIN;
}

}  // namespace quarnelo

#endif
