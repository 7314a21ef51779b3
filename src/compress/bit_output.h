// Bits packed least significant first into 4096-byte blocks, each handed to
// the output callback as soon as it is full.
#ifndef QUARNELO_COMPRESS_BIT_OUTPUT_H
#define QUARNELO_COMPRESS_BIT_OUTPUT_H

#include <cstdint>
#include <cstring>

#include "implode.h"

namespace quarnelo {

constexpr uint32_t OUTPUT_BLOCK_SIZE = 4096;

class BitOutput {
 public:
  BitOutput(ImplodeOutputCallback sink, void* context) : sink_(sink), context_(context) {}

  // Appends the low `count` bits of `bits` (count at most 32, no higher bits
  // set). After a refusal the bits are dropped.
  void put(uint32_t bits, uint32_t count) {
    pending_ |= uint64_t{bits} << pending_count_;
    pending_count_ += count;
    if (pending_count_ >= 32) spill_word();
  }

  // Pads the last byte with 0 bits and hands over what is left. False when
  // the sink refused this or an earlier block.
  bool finish();

  bool refused() const { return refused_; }

 private:
  // Moves 32 pending bits into the block; hands the block over when full.
  void spill_word() {
    const uint32_t word = static_cast<uint32_t>(pending_);
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16),
                              static_cast<uint8_t>(word >> 24)};
    std::memcpy(block_ + used_, bytes, 4);
    used_ += 4;
    pending_ >>= 32;
    pending_count_ -= 32;
    if (used_ == OUTPUT_BLOCK_SIZE) deliver(OUTPUT_BLOCK_SIZE);
  }
  void deliver(uint32_t count);

  ImplodeOutputCallback sink_;
  void* context_;
  uint64_t pending_ = 0;  // bits not yet in the block, bit 0 first
  uint32_t pending_count_ = 0;  // below 32 between calls
  uint32_t used_ = 0;  // bytes of the block filled; a multiple of 4 between calls
  bool refused_ = false;
  uint8_t block_[OUTPUT_BLOCK_SIZE];
};

}  // namespace quarnelo

#endif
