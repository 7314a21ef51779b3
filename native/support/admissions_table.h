// A generated table shaped like a month of hospital admissions of a large
// state: many short fields of codes with few distinct values, counts, money
// amounts and dates kept as text, as the public health systems publish them.
#ifndef QUARNELO_NATIVE_SUPPORT_ADMISSIONS_TABLE_H
#define QUARNELO_NATIVE_SUPPORT_ADMISSIONS_TABLE_H

#include <cstdint>
#include <vector>

namespace quarnelo_test {

// A DBF table (with its 0x1A end byte) of `records` records of 113 fields:
// 77 text ('C'), 17 integer ('N', no decimals, narrower than 10) and 19
// decimal ('N' with 2 decimals). Records are 740 bytes long, so that 50,000
// of them make about 37 MB. Deterministic for a seed.
std::vector<uint8_t> admissions_table(uint32_t records, uint32_t seed);

}  // namespace quarnelo_test

#endif
