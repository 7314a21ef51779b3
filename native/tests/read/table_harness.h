// Sources and sinks for the table reader's tests: a source that serves bytes
// in blocks and can fail, a TableSink and a RecordSink that keep what they
// get and can refuse it.
#ifndef QUARNELO_NATIVE_TESTS_READ_TABLE_HARNESS_H
#define QUARNELO_NATIVE_TESTS_READ_TABLE_HARNESS_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf_builder.h"
#include "read/byte_source.h"
#include "read/record_assembler.h"
#include "read/table_stream.h"

namespace quarnelo_test {

// Serves `bytes` in blocks of `block_size`; after `fail_after` bytes every
// read fails with `failure` as its errno.
class ChunkSource final : public quarnelo::ByteSource {
 public:
  explicit ChunkSource(std::vector<uint8_t> bytes,
                       size_t block_size = std::numeric_limits<size_t>::max())
      : bytes_(std::move(bytes)), block_size_(block_size) {}
  ChunkSource& fail_after(size_t bytes, int failure = EIO) {
    fail_after_ = bytes;
    failure_ = failure;
    return *this;
  }
  ChunkSource& hide_size() {
    size_known_ = false;
    return *this;
  }

  size_t read(uint8_t* buffer, size_t size) override {
    reads_++;
    if (done_ >= fail_after_) {
      error_ = failure_;
      return 0;
    }
    size_t count = bytes_.size() - done_;
    if (count > size) count = size;
    if (count > block_size_) count = block_size_;
    if (count > fail_after_ - done_) count = fail_after_ - done_;
    if (count > 0) std::memcpy(buffer, bytes_.data() + done_, count);
    done_ += count;
    return count;
  }
  int error() const override { return error_; }
  uint64_t size() const override {
    return size_known_ ? bytes_.size() : quarnelo::UNKNOWN_SIZE;
  }
  size_t bytes_served() const { return done_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t block_size_;
  size_t fail_after_ = std::numeric_limits<size_t>::max();
  int failure_ = 0;
  int error_ = 0;
  bool size_known_ = true;
  size_t done_ = 0;
  size_t reads_ = 0;
};

struct SinkStop : std::runtime_error {
  SinkStop() : std::runtime_error("the sink threw") {}
};

// Keeps the header and the body; refuses (or throws at) the chosen call.
class CollectingSink final : public quarnelo::TableSink {
 public:
  bool refuse_header = false;
  int refuse_body = -1;      // index of the body block to refuse
  int refuse_progress = -1;  // index of the progress call to refuse
  int throw_body = -1;       // index of the body block to throw at

  quarnelo::DbfHeader header_seen;
  std::vector<uint8_t> raw_header;
  std::vector<uint8_t> body_bytes;
  std::vector<size_t> block_sizes;
  std::vector<uint64_t> progress_seen;
  int header_calls = 0;

  bool header(const quarnelo::DbfHeader& header, const uint8_t* raw, size_t size) override {
    header_calls++;
    header_seen = header;
    raw_header.assign(raw, raw + size);
    return !refuse_header;
  }
  bool body(const uint8_t* data, size_t size) override {
    const int index = static_cast<int>(block_sizes.size());
    if (index == throw_body) throw SinkStop();
    block_sizes.push_back(size);
    body_bytes.insert(body_bytes.end(), data, data + size);
    return index != refuse_body;
  }
  bool progress(uint64_t input_used) override {
    const int index = static_cast<int>(progress_seen.size());
    progress_seen.push_back(input_used);
    return index != refuse_progress;
  }
};

// Keeps every record handed on, and the index each call started with.
class CollectingRecords final : public quarnelo::RecordSink {
 public:
  int refuse_call = -1;
  uint32_t record_length = 0;
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> firsts;
  std::vector<size_t> counts;

  bool header(const quarnelo::DbfHeader& header) override {
    record_length = header.record_length;
    return true;
  }
  bool records(const uint8_t* data, size_t count, uint64_t first) override {
    const int index = static_cast<int>(firsts.size());
    firsts.push_back(first);
    counts.push_back(count);
    bytes.insert(bytes.end(), data, data + count * record_length);
    return index != refuse_call;
  }
  uint64_t delivered() const {
    uint64_t total = 0;
    for (size_t c : counts) total += c;
    return total;
  }
  // Every call starts where the one before ended.
  bool contiguous() const {
    uint64_t next = 0;
    for (size_t i = 0; i < firsts.size(); i++) {
      if (firsts[i] != next) return false;
      next += counts[i];
    }
    return true;
  }
};

// A table of `records` records of 40 bytes whose text barely repeats, so
// that its stream is long; every seventh record is marked deleted.
inline DbfBuilder varied_table(uint32_t records, uint32_t seed = 12345) {
  DbfBuilder b;
  b.field("ID", 'N', 8).field("NAME", 'C', 24).field("WHEN", 'D', 8);
  uint32_t x = seed;
  for (uint32_t r = 0; r < records; r++) {
    std::string name;
    for (int i = 0; i < 24; i++) {
      x = x * 1103515245u + 12345u;
      name.push_back(static_cast<char>('!' + (x >> 16) % 90));
    }
    b.record({std::to_string(r), name, "20160101"}, r % 7 == 3);
  }
  return b;
}

inline std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> tail(const std::vector<uint8_t>& bytes, size_t from) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
}

}  // namespace quarnelo_test

#endif
