/*
 * Hands blocks to the sink, the last one possibly partial, and remembers the first refusal so that
 * the sink is not called again.
 */
#include "bit_output.h"

namespace quarnelo {

void BitOutput::deliver(uint32_t count) {
  // Emptied even after a refusal, so that later put() calls cannot run past the block.
  used_ = 0;
  if (refused_) return;
  if (sink_ == nullptr || sink_(context_, block_, count) != 0) refused_ = true;
}

bool BitOutput::finish() {
  while (pending_count_ > 0) {
    block_[used_++] = static_cast<uint8_t>(pending_);
    pending_ >>= 8;
    pending_count_ = pending_count_ > 8 ? pending_count_ - 8 : 0;
    if (used_ == OUTPUT_BLOCK_SIZE) deliver(OUTPUT_BLOCK_SIZE);
  }
  if (used_ > 0) deliver(used_);
  return !refused_;
}

}  // namespace quarnelo
