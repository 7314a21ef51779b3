// The range of R's integers: NA takes the one 32-bit value below it.
#ifndef QUARNELO_READ_INTEGER_RANGE_H
#define QUARNELO_READ_INTEGER_RANGE_H

namespace quarnelo {

constexpr double R_INTEGER_MAX = 2147483647.0;

// Whether a number read from an integer field turns its column into doubles:
// beyond +-2147483647, infinities included; NaN does not.
inline bool is_beyond_integers(double value) {
  return value > R_INTEGER_MAX || value < -R_INTEGER_MAX;
}

}  // namespace quarnelo

#endif
