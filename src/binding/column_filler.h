// Records into R vectors: the RecordSink through which the binding reads a
// table. Each selected field is parsed, a block of records at a time, straight
// into the memory of its R vector; text values are built once per distinct
// value and column (a bounded cache) and reused.
//
// A block is parsed by worker threads (read/worker_pool.h) beside R's
// thread: they read numbers, dates and logicals into the vectors' memory
// (taken on R's thread before) and find the bounds of each text value, one
// column a task, text columns first; R's thread meanwhile makes the strings
// of each text column as its bounds are ready, and fills the vectors. No
// function of R is called off R's thread: the workers write plain memory
// only, and every task of a block is done before R's thread leaves it, by
// return, error or R's jump.
#ifndef QUARNELO_BINDING_COLUMN_FILLER_H
#define QUARNELO_BINDING_COLUMN_FILLER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "r_guard.h"
#include "read/record_assembler.h"
#include "read/worker_pool.h"
#include "table/file_plan.h"
#include "table/table_job.h"
#include "values/column_kind.h"
#include "values/field_layout.h"
#include "values/field_values.h"
#include "values/text_cache.h"
#include "values/text_encoding.h"

namespace quarnelo {

// Calls an R function with the bytes of input used so far, at most every
// tenth of a second, and lets R act on Ctrl-C as often.
class ProgressTicker {
 public:
  explicit ProgressTicker(SEXP report) : report_(report) {}
  // Input used by earlier files (or passes) of the same call, and the share
  // of the bytes of this pass that the report counts.
  void set_base(double bytes, double scale = 1) {
    base_ = bytes;
    scale_ = scale;
  }
  void input_used(uint64_t bytes) { used_ = static_cast<double>(bytes); }
  // Checks the clock; reports and checks for an interrupt when it is time.
  void tick(bool force = false);

 private:
  SEXP report_;  // an R function or R_NilValue; protected by the caller
  double base_ = 0;
  double scale_ = 1;
  double used_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  // The first tick reports at once: a short job reports at least once.
  bool first_ = true;
};

// Watches a table job for R. going() only reads whether an interrupt is
// pending, so that it may be asked anywhere (inside the C callbacks of the
// .dbc writer too); the interrupt itself reaches R through check_interrupt(),
// once the job has returned, or through the ticker. report() calls the
// progress function through the ticker, which may leave by an R jump: only
// where the job lets exceptions through (a reading's sink).
class RWatch final : public JobWatch {
 public:
  explicit RWatch(ProgressTicker* ticker) : ticker_(ticker) {}
  bool going() override;
  void report(uint64_t input_used) override {
    if (ticker_ == nullptr) return;
    ticker_->input_used(input_used);
    ticker_->tick();
  }

 private:
  ProgressTicker* ticker_;
};

// Where the rows go: one set of vectors for a whole read, or a chunk at a
// time, handed to an R function as each fills. Rows are counted over the
// whole read, from 0.
class RowDestination {
 public:
  virtual ~RowDestination() = default;
  // The vector of output column j (its type may have changed).
  virtual SEXP column(size_t j) const = 0;
  virtual void set_column(size_t j, SEXP vector) = 0;
  // The position of `row` in the vectors, and how many rows from it fit.
  virtual uint64_t position(uint64_t row) const = 0;
  virtual uint64_t room(uint64_t row) const = 0;
  // The rows before `end` are filled. False stops the read.
  virtual bool filled(uint64_t end) = 0;
};

// One output column as it is being filled.
struct OutputColumn {
  ColumnKind kind;  // as allocated; integer columns may turn into doubles
  TextCache<SEXP> cache;
  Preserved pool;   // keeps the cached strings alive, one slot each
};

class ColumnFiller final : public RecordSink {
 public:
  // `rows` is how many rows the destination holds at a time, which sizes the
  // text caches.
  ColumnFiller(std::vector<OutputColumn>* columns, RowDestination* destination,
               ProgressTicker* ticker, uint64_t rows);

  // Starts a file whose rows go to the destination from row `first_row`.
  void start_file(const FilePlan& plan, uint64_t first_row);

  bool header(const DbfHeader& header) override;
  bool records(const uint8_t* data, size_t count, uint64_t first) override;
  bool progress(uint64_t input_used) override;

  FillStop stop_reason() const { return stop_; }
  // The encoding the file's text was read in: for "auto", UTF-8 or code
  // page 850 as its text settled it.
  TextEncoding encoding() const { return plan_.encoding; }
  // The value that was not valid UTF-8, for invalid_utf8.
  const std::string& bad_text() const { return bad_text_; }
  // For each output column, whether this file's integer field turned into
  // doubles.
  std::vector<bool> integers_turned_double() const;

 private:
  // Where a text value lies, as a worker finds it, and its slot in the
  // column's text cache: `same` when its field holds the bytes of the
  // record before (codes often stand the same in record after record),
  // `ascii` when its value is all ASCII (its UTF-8 form is its bytes in
  // every encoding).
  struct TextBounds {
    const uint8_t* data;
    uint32_t slot;
    uint16_t size;  // a field holds at most 255 bytes
    enum Kind : uint8_t { same, ascii, other } kind;
  };
  // What a block's task does for one output column.
  struct ColumnTask {
    // check: the "auto" check of a block's text (field.first and count).
    enum Kind : uint8_t { check, text, numbers, integers, dates, logicals } kind;
    size_t column;
    FieldColumn field;
    double* doubles;   // numbers, dates, integers turned double or into a double vector
    int32_t* ints;     // integers (the vector's, or scratch), logicals
    size_t parsed;     // integers: how many were parsed before one beyond R's integers
  };

  // The "auto" check of a block's records, when a worker does it.
  struct TextCheck {
    const uint8_t* data = nullptr;
    size_t count = 0;
    bool pending = false;  // not yet taken by R's thread
    AutoEncoding::Step step = AutoEncoding::Step::go_on;
  };

  void start_pool();
  void fill_block(const uint8_t* block, size_t count, uint64_t row);
  // R's thread: waits for the check and takes its encoding, or stops.
  void settle_check();
  // Plans the task of output column j, taking its vector's memory.
  void plan_task(size_t j, const FieldColumn& field, uint64_t row);
  // Runs a task: on a worker or on R's thread, touching no R object.
  void run_task(ColumnTask* task);
  static void find_bounds(const FieldColumn& field, const TextCache<SEXP>& cache,
                          TextBounds* bounds);
  // R's thread, once a text column's bounds are found.
  void fill_text(const ColumnTask& task, uint64_t row);
  // R's thread, after the tasks: an integer column with a value beyond R's
  // integers turns into doubles from there on.
  void finish_integers(const ColumnTask& task, uint64_t row);
  void fill_missing(size_t j, uint64_t row, size_t count);
  // Takes the memory of a column's text cache, at its first value.
  void prepare_cache(OutputColumn* column, uint32_t width);
  // Turns output column j into doubles, keeping its first `filled`
  // positions (the rest is not yet written).
  void turn_double(size_t j, uint64_t filled);

  std::vector<OutputColumn>* columns_;
  RowDestination* destination_;
  ProgressTicker* ticker_;
  FilePlan plan_;
  uint64_t first_row_ = 0;
  FieldLayout layout_;                  // per output column
  std::vector<IntegerColumn> integers_; // per output column
  uint32_t record_length_ = 0;
  // Per output column, reused from block to block: its text bounds, its
  // integers before they become doubles, its irregular dates.
  std::vector<std::vector<TextBounds>> bounds_;
  std::vector<std::vector<int32_t>> int_scratch_;
  std::vector<std::vector<size_t>> irregular_scratch_;
  std::vector<ColumnTask> tasks_;       // the block's, text columns first
  double missing_double_ = 0;           // R's NA_real_, read on R's thread
  std::string text_scratch_;
  uint32_t cache_slots_ = TEXT_CACHE_SLOTS;
  std::string bad_text_;
  FillStop stop_ = FillStop::none;
  AutoEncoding auto_;
  // Made with the first block that is worth it (none for small tables).
  std::unique_ptr<WorkerPool> pool_;
  TextCheck check_;
  bool pool_wanted_ = false;
};

}  // namespace quarnelo

#endif
