// Numbers out of text exactly as C's strtod() reads them, with a fast path for
// the plain decimals that tables hold ("-12", "3.25", "0.5").
#ifndef QUARNELO_VALUES_DECIMAL_TEXT_H
#define QUARNELO_VALUES_DECIMAL_TEXT_H

#include <cstddef>
#include <cstdint>

namespace quarnelo {

// Reads the number that starts the `size` bytes at `text`, as strtod() does.
// The bytes hold no NUL and need no terminating one. False when strtod()
// would convert nothing.
bool read_decimal(const uint8_t* text, size_t size, double* value);

}  // namespace quarnelo

#endif
