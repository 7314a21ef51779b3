/*
 * Gathers table bytes in one fixed block and hands it to the sink each time it fills. Callers
 * write at space() and then commit(), or let append() copy in pieces, and call finish() for the
 * last, partly filled block. A false return means the stream is over, and stopped() and too_long()
 * tell why.
 */
#include "table_body.h"

#include <zlib.h>

#include <cstring>

namespace quarnelo {

TableBody::TableBody(TableSink* sink, const DbfHeader& header, bool take_crc,
                     uint32_t header_crc)
    : sink_(sink),
      limit_(header.size_limit()),
      table_size_(header.header_size),
      take_crc_(take_crc),
      crc_(header_crc),
      block_(new uint8_t[TABLE_BLOCK_SIZE]) {}

bool TableBody::commit(size_t size) {
  // With a limit of 1000 and 990 bytes counted, a commit of 20 keeps 10, hands them on and returns
  // false.
  if (table_size_ + size > limit_) {
    size = static_cast<size_t>(limit_ - table_size_);
    too_long_ = true;
  }
  if (take_crc_ && size > 0) {
    // A block is far below 4 GiB, zlib's uInt.
    crc_ = static_cast<uint32_t>(crc32(crc_, space(), static_cast<uInt>(size)));
  }
  table_size_ += size;
  filled_ += size;
  if (too_long_) {
    finish();
    return false;
  }
  if (filled_ == TABLE_BLOCK_SIZE) return hand_on();
  return true;
}

bool TableBody::append(const uint8_t* data, size_t size) {
  while (size > 0) {
    const size_t part = size < space_size() ? size : space_size();
    std::memcpy(space(), data, part);
    if (!commit(part)) return false;
    data += part;
    size -= part;
  }
  return true;
}

bool TableBody::finish() { return filled_ == 0 || hand_on(); }

bool TableBody::hand_on() {
  const size_t size = filled_;
  // Emptied before the call, so that a refused block is not handed on again by a later finish().
  filled_ = 0;
  if (!sink_->body(block_.get(), size)) {
    stopped_ = true;
    return false;
  }
  return true;
}

bool TableBody::report_progress(uint64_t input_used) {
  // With the mark at 262144, an input_used of 600000 makes one report and moves the mark to
  // 786432.
  if (input_used < next_progress_) return true;
  while (next_progress_ <= input_used) next_progress_ += PROGRESS_STEP;
  if (!sink_->progress(input_used)) {
    stopped_ = true;
    return false;
  }
  return true;
}

}  // namespace quarnelo
