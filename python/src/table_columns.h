// Records into the arrays of pandas columns: the RecordSink through which the
// binding reads tables. Each selected field is parsed by the core's value
// rules (values/field_values.h), a block of records at a time, straight into
// plain buffers that numpy then takes over without a copy. Text is kept as a
// code per row into a column's distinct values, each decoded once.
#ifndef QUARNELO_PYTHON_TABLE_COLUMNS_H
#define QUARNELO_PYTHON_TABLE_COLUMNS_H

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "read/record_assembler.h"
#include "table/file_plan.h"
#include "table/table_job.h"
#include "values/column_kind.h"
#include "values/field_layout.h"
#include "values/field_values.h"
#include "values/text_cache.h"
#include "values/text_encoding.h"

namespace quarnelo::python {

// A growable array of plain values in memory from malloc(), so that numpy can
// take it over and free() it, and so that growing a large one is a remap
// rather than a copy.
template <typename T>
class Buffer {
 public:
  Buffer() = default;
  ~Buffer() { std::free(data_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& other) noexcept { swap(other); }
  Buffer& operator=(Buffer&& other) noexcept {
    swap(other);
    return *this;
  }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  void reserve(size_t count);
  // Grows (uninitialised) or shrinks to `count` values.
  void resize(size_t count);
  // Hands the memory over; the buffer is empty after.
  T* release() {
    T* data = data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return data;
  }

 private:
  void swap(Buffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Missing values in the buffers.
constexpr int32_t MISSING_INT = INT32_MIN;   // integers (never a value: integer_range.h)
constexpr int32_t MISSING_CODE = -1;         // text
constexpr int64_t MISSING_TIME = INT64_MIN;  // dates (numpy's NaT)
constexpr int8_t MISSING_FLAG = -1;          // logicals

// One output column: the buffer of its kind.
struct ColumnData {
  ColumnKind kind = ColumnKind::text;  // integer columns may turn into doubles
  Buffer<int32_t> ints;      // integer values, or text codes
  Buffer<double> doubles;    // doubles
  Buffer<int64_t> seconds;   // dates, as seconds since 1970-01-01
  Buffer<int8_t> flags;      // logicals: 1, 0 or MISSING_FLAG
  std::vector<std::string> texts;  // text: the value of each code, in UTF-8
  // (or as stored, for TextEncoding::bytes)

  // Grows or shrinks the buffer of its kind to `rows`; reserve() makes
  // room for them.
  void resize(size_t rows);
  void reserve(size_t rows);
};

// The columns of a read, filled file after file from row 0 on; with a chunk
// size, handed to `deliver` each time that many rows are filled and started
// afresh.
class TableColumns final : public RecordSink {
 public:
  using Deliver = std::function<bool(std::vector<ColumnData>*, uint64_t rows)>;
  TableColumns(const std::vector<ColumnKind>& kinds, uint64_t chunk_rows = 0,
               Deliver deliver = nullptr);

  // Marks where the next file's rows start: after those of the files before.
  void begin_file() { file_first_row_ = rows_; }
  // Starts a reading of the current file, reserving room for `expected`
  // rows; a file read again replaces what its reading before gave.
  void start_reading(const FilePlan& plan, uint64_t expected);
  // Hands on the last, partly filled chunk.
  bool finish_chunks();

  bool header(const DbfHeader& header) override;
  bool records(const uint8_t* data, size_t count, uint64_t first) override;

  FillStop stop() const { return stop_; }
  const std::string& bad_text() const { return bad_text_; }
  // The encoding the file's text was read in (for "auto", as it settled).
  TextEncoding encoding() const { return plan_.encoding; }
  std::vector<ColumnData>& columns() { return columns_; }
  // Rows filled (in the current chunk), and over the whole read.
  uint64_t rows() const { return rows_; }
  uint64_t total_rows() const { return delivered_ + rows_; }
  uint64_t chunks_delivered() const { return chunks_; }

 private:
  struct TextState {
    TextCache<int32_t> cache;
    std::unordered_map<std::string_view, int32_t> codes;  // stored bytes -> code
    std::deque<std::string> keys;  // the bytes the map's keys point to
  };
  void fill(size_t j, const FieldColumn& field, uint64_t at);
  void fill_text(size_t j, const FieldColumn& field, uint64_t at);
  void fill_integers(size_t j, const FieldColumn& field, uint64_t at);
  void fill_dates(size_t j, const FieldColumn& field, uint64_t at);
  void fill_logicals(size_t j, const FieldColumn& field, uint64_t at);
  void fill_missing(size_t j, uint64_t at, size_t count);
  void turn_double(size_t j, uint64_t filled);
  void clear_text_state();
  bool deliver_chunk();

  std::vector<ColumnKind> planned_;
  std::vector<ColumnData> columns_;
  std::vector<TextState> text_;
  uint64_t chunk_rows_;
  Deliver deliver_;
  FilePlan plan_;
  uint64_t file_first_row_ = 0;  // in the current chunk
  uint64_t rows_ = 0;
  uint64_t delivered_ = 0;
  uint64_t chunks_ = 0;
  uint32_t record_length_ = 0;
  FieldLayout layout_;                   // per output column
  std::vector<IntegerColumn> integers_;  // per output column
  std::vector<int32_t> int_scratch_;
  std::vector<double> double_scratch_;
  std::vector<size_t> irregular_;
  std::string decoded_;
  std::string bad_text_;
  FillStop stop_ = FillStop::none;
  AutoEncoding auto_;
};

// The table job's sink over TableColumns: each reading of a file (the
// first, and the one with text-mode damage undone) starts it again.
class ColumnsSink final : public JobSink {
 public:
  ColumnsSink(TableColumns* columns, const FilePlan& plan, uint64_t max_records,
              uint64_t expected)
      : columns_(columns), plan_(plan), max_records_(max_records), expected_(expected) {}
  TableSink* start(bool again) override;
  // A chunk handed on cannot be taken back.
  bool can_start_over() const override { return columns_->chunks_delivered() == 0; }
  bool decodes_apart() const override { return true; }
  SinkFailure failure() const override;
  // A record limit reached, a chunk's consumer that stopped, or text that is
  // not UTF-8 in an "auto" read, which is begun again in code page 850.
  bool stopped_by_choice() const override;
  uint64_t records() const { return assembler_ == nullptr ? 0 : assembler_->records_delivered(); }

 private:
  TableColumns* columns_;
  FilePlan plan_;
  uint64_t max_records_;
  uint64_t expected_;
  std::unique_ptr<RecordAssembler> assembler_;
};

// For the columns handed to Python: the mask of an integer column (1 where
// missing), and a text column's values made distinct and, when `sorted`, in
// order of their bytes (codes changed to match).
Buffer<uint8_t> integer_mask(const ColumnData& column);
void settle_texts(ColumnData* column, bool sorted);

}  // namespace quarnelo::python

#endif
