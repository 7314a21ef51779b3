#include "record_assembler.h"

#include <algorithm>

namespace quarnelo {

bool RecordAssembler::header(const DbfHeader& header, const uint8_t* raw, size_t size) {
  (void)raw;
  (void)size;
  record_length_ = header.record_length;
  declared_ = header.records;
  wanted_ = std::min<uint64_t>(declared_, max_records_);
  delivered_ = 0;
  reached_limit_ = false;
  carry_.clear();
  carry_.reserve(record_length_);
  if (!sink_->header(header)) return false;
  return !stop_at_limit();
}

bool RecordAssembler::stop_at_limit() {
  // Only a limit that leaves records out stops the stream: a table read to
  // its end gets its size and CRC-32 checked.
  if (delivered_ == wanted_ && wanted_ < declared_) reached_limit_ = true;
  return reached_limit_;
}

bool RecordAssembler::body(const uint8_t* data, size_t size) {
  if (delivered_ >= wanted_ || record_length_ == 0) return true;
  if (!carry_.empty()) {
    const size_t take = std::min<size_t>(record_length_ - carry_.size(), size);
    carry_.insert(carry_.end(), data, data + take);
    data += take;
    size -= take;
    if (carry_.size() < record_length_) return true;
    if (!sink_->records(carry_.data(), 1, delivered_)) return false;
    delivered_++;
    carry_.clear();
    if (stop_at_limit()) return false;
  }
  const uint64_t whole = std::min<uint64_t>(size / record_length_, wanted_ - delivered_);
  if (whole > 0) {
    if (!sink_->records(data, static_cast<size_t>(whole), delivered_)) return false;
    delivered_ += whole;
    if (stop_at_limit()) return false;
    const size_t used = static_cast<size_t>(whole) * record_length_;
    data += used;
    size -= used;
  }
  // What is left is less than a record, or lies after the wanted records.
  if (delivered_ < wanted_ && size > 0) carry_.assign(data, data + size);
  return true;
}

}  // namespace quarnelo
