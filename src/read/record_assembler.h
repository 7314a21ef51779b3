// Whole records out of a table's bytes. Records that lie whole inside a block
// are handed on where they lie; the one record that straddles two blocks is
// put together in a small carry buffer first.
#ifndef QUARNELO_READ_RECORD_ASSEMBLER_H
#define QUARNELO_READ_RECORD_ASSEMBLER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "table_stream.h"

namespace quarnelo {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // The header, before any record. False stops the stream.
  virtual bool header(const DbfHeader& header) {
    (void)header;
    return true;
  }
  // `count` whole records of the header's record length, one after the
  // other; `first` is the index of the first (0 for the table's first
  // record). The bytes are good only during the call. False stops the stream.
  virtual bool records(const uint8_t* data, size_t count, uint64_t first) = 0;
  virtual bool progress(uint64_t input_used) {
    (void)input_used;
    return true;
  }
};

// A TableSink that hands the declared records, and at most `max_records` of
// them, to a RecordSink; bytes after the declared records are not records
// and are dropped. Once `max_records` have been handed on it stops the
// stream, so that nothing more is decoded.
class RecordAssembler final : public TableSink {
 public:
  explicit RecordAssembler(RecordSink* sink, uint64_t max_records = UINT64_MAX)
      : sink_(sink), max_records_(max_records) {}
  bool header(const DbfHeader& header, const uint8_t* raw, size_t size) override;
  bool body(const uint8_t* data, size_t size) override;
  bool progress(uint64_t input_used) override { return sink_->progress(input_used); }

  uint64_t records_delivered() const { return delivered_; }
  // Whether the stream was stopped because max_records were delivered.
  bool reached_limit() const { return reached_limit_; }

 private:
  // Marks and tells whether max_records cut the table short and have all
  // been delivered.
  bool stop_at_limit();

  RecordSink* sink_;
  uint64_t max_records_;
  uint64_t declared_ = 0;  // records the header declares
  uint64_t wanted_ = 0;  // records to deliver: declared, at most max_records
  uint64_t delivered_ = 0;
  uint32_t record_length_ = 0;
  std::vector<uint8_t> carry_;
  bool reached_limit_ = false;
};

}  // namespace quarnelo

#endif
