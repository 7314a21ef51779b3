#include "background_stream.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

namespace quarnelo {
namespace {

// Blocks decoded ahead of the sink, at most: enough to keep both threads
// busy, few enough to keep memory small.
constexpr size_t BLOCKS_AHEAD = 4;

// What the decoding thread hands over, in order.
struct Item {
  enum Kind { header, body, progress, end } kind;
  DbfHeader parsed;
  std::vector<uint8_t> bytes;
  uint64_t input_used = 0;
  TableOutcome outcome;
  bool compressed = false;  // for the header: the table is read as a ".dbc" stream
};

// The queue between the two threads, and the stop flag that goes the other
// way.
class Relay final : public TableSink {
 public:
  Relay(const ByteSource* source, TableFormat format) : source_(source), format_(format) {}
  bool header(const DbfHeader& header, const uint8_t* raw, size_t size) override {
    Item item{Item::header, header, std::vector<uint8_t>(raw, raw + size), 0, {}};
    // As stream_table() settles it, from the same source.
    item.compressed = settle_format(format_, header, source_->size()) == TableFormat::dbc;
    return push(std::move(item));
  }
  bool body(const uint8_t* data, size_t size) override {
    Item item{Item::body, {}, take_buffer(), 0, {}};
    item.bytes.assign(data, data + size);
    return push(std::move(item));
  }
  bool progress(uint64_t input_used) override {
    return push(Item{Item::progress, {}, {}, input_used, {}});
  }
  void end(const TableOutcome& outcome) { push(Item{Item::end, {}, {}, 0, outcome}, true); }

  // The next item, waiting for it.
  Item pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty(); });
    Item item = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return item;
  }
  // Gives a block's buffer back for reuse.
  void recycle(std::vector<uint8_t>&& buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < BLOCKS_AHEAD) spare_.push_back(std::move(buffer));
  }
  // Tells the decoding thread to stop at its next call.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }

 private:
  bool push(Item&& item, bool always = false) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || items_.size() < BLOCKS_AHEAD; });
    if (stopped_ && !always) return false;
    items_.push_back(std::move(item));
    ready_.notify_one();
    return true;
  }
  std::vector<uint8_t> take_buffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return {};
    std::vector<uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  const ByteSource* const source_;
  const TableFormat format_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Item> items_;
  std::vector<std::vector<uint8_t>> spare_;
  bool stopped_ = false;
};

// Joins the decoding thread however the calling thread leaves, after telling
// it to stop.
class Decoder {
 public:
  Decoder(ByteSource* source, const TableOptions& options, Relay* relay)
      : relay_(relay), thread_([this, source, options] { run(source, options); }) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    relay_->stop();
    thread_.join();
  }

 private:
  void run(ByteSource* source, const TableOptions& options) {
    TableOutcome outcome;
    try {
      outcome = stream_table(source, options, relay_);
    } catch (...) {
      // Memory ran out on this thread: the calling thread throws it.
      outcome.status = TableStatus::read_failed;
      outcome.system_error = ENOMEM;
    }
    relay_->end(outcome);
  }

  Relay* relay_;
  std::thread thread_;
};

uint32_t continue_crc(uint32_t crc, const std::vector<uint8_t>& bytes) {
  // A block is far below 4 GiB, zlib's uInt.
  return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace

TableOutcome stream_table_in_background(ByteSource* source, const TableOptions& options,
                                        TableSink* sink, bool crc_here) {
  Relay relay(source, options.format);
  TableOptions decoding = options;
  decoding.crc_elsewhere = crc_here && options.verify;
  bool take_crc = false;  // settled by the header
  uint32_t crc = 0;
  bool stopped = false;
  TableOutcome outcome;
  {
    Decoder decoder(source, decoding, &relay);
    for (;;) {
      Item item = relay.pop();
      if (item.kind == Item::end) {
        outcome = item.outcome;
        break;
      }
      if (stopped) {
        if (item.kind == Item::body) relay.recycle(std::move(item.bytes));
        continue;
      }
      bool go_on = true;
      switch (item.kind) {
        case Item::header:
          take_crc = decoding.crc_elsewhere && item.compressed;
          if (take_crc) crc = continue_crc(crc, item.bytes);
          go_on = sink->header(item.parsed, item.bytes.data(), item.bytes.size());
          break;
        case Item::body:
          if (take_crc) crc = continue_crc(crc, item.bytes);
          go_on = sink->body(item.bytes.data(), item.bytes.size());
          relay.recycle(std::move(item.bytes));
          break;
        case Item::progress:
          go_on = sink->progress(item.input_used);
          break;
        case Item::end:
          break;
      }
      if (!go_on) {
        stopped = true;
        relay.stop();
      }
    }
  }
  if (stopped) {
    outcome.status = TableStatus::stopped;
  } else if (decoding.crc_elsewhere) {
    compare_crc(&outcome, crc);
  }
  return outcome;
}

}  // namespace quarnelo
