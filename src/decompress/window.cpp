/*
 * Provides 17 constant masks, entry n having the first n of its 16 bytes set, low-order bytes
 * first.
 */
#include "window.h"

namespace quarnelo {
namespace {

constexpr uint64_t first_bytes(uint32_t n) {
  // Eight is handled apart because shifting a 64-bit value by 64 is undefined.
  return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
}

constexpr ByteMask16 first_bytes16(uint32_t n) {
  return {first_bytes(n), first_bytes(n > 8 ? n - 8 : 0)};
}

}  // namespace

const ByteMask16 first_bytes_mask[17] = {
    first_bytes16(0),  first_bytes16(1),  first_bytes16(2),  first_bytes16(3),
    first_bytes16(4),  first_bytes16(5),  first_bytes16(6),  first_bytes16(7),
    first_bytes16(8),  first_bytes16(9),  first_bytes16(10), first_bytes16(11),
    first_bytes16(12), first_bytes16(13), first_bytes16(14), first_bytes16(15),
    first_bytes16(16)};

}  // namespace quarnelo
