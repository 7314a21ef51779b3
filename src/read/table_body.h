// The body of a table on its way to a TableSink: gathered into blocks of
// TABLE_BLOCK_SIZE, held to the header's size limit, its CRC-32 taken on the
// way when asked for.
#ifndef QUARNELO_READ_TABLE_BODY_H
#define QUARNELO_READ_TABLE_BODY_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "table_stream.h"

namespace quarnelo {

class TableBody {
 public:
  // `table_size` and `crc` start with the header, which is part of both.
  TableBody(TableSink* sink, const DbfHeader& header, bool take_crc, uint32_t header_crc);

  // Where the next bytes of the body may be put, and how many fit.
  uint8_t* space() { return block_.get() + filled_; }
  size_t space_size() const { return TABLE_BLOCK_SIZE - filled_; }
  // Takes `size` bytes put at space() (at most space_size()), and hands the
  // block on when it is full. False when the stream must stop: the sink
  // refused, or the bytes reach past the size limit (the part before the
  // limit is taken and handed on).
  bool commit(size_t size);
  // Copies bytes in and commits them.
  bool append(const uint8_t* data, size_t size);
  // Hands on the partly filled block. False when the sink refused it.
  bool finish();
  // Tells the sink of the input used, about every PROGRESS_STEP bytes.
  bool report_progress(uint64_t input_used);

  uint64_t table_size() const { return table_size_; }
  uint32_t crc() const { return crc_; }
  bool stopped() const { return stopped_; }
  bool too_long() const { return too_long_; }

 private:
  bool hand_on();

  TableSink* sink_;
  uint64_t limit_;
  uint64_t table_size_;
  bool take_crc_;
  uint32_t crc_;
  std::unique_ptr<uint8_t[]> block_;
  size_t filled_ = 0;
  uint64_t next_progress_ = PROGRESS_STEP;
  bool stopped_ = false;
  bool too_long_ = false;
};

}  // namespace quarnelo

#endif
