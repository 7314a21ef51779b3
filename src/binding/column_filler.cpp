#include "column_filler.h"

#include <R_ext/libextern.h>

#include <algorithm>
#include <cstring>
#include <cstdint>

extern "C" {
// Set by R's handler of SIGINT (Ctrl-C); read, never written, here.
LibExtern int R_interrupts_pending;
}

namespace quarnelo {

bool RWatch::going() { return R_interrupts_pending == 0; }

namespace {

uint64_t load64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

uint32_t load32(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether two fields of `width` bytes are equal: a few word loads for the
// short fields that most are, rather than a call of memcmp.
bool same_field(const uint8_t* a, const uint8_t* b, uint32_t width) {
  if (width >= 8) {
    for (uint32_t i = 0; i + 8 <= width; i += 8) {
      if (load64(a + i) != load64(b + i)) return false;
    }
    return load64(a + width - 8) == load64(b + width - 8);
  }
  if (width >= 4) return load32(a) == load32(b) && load32(a + width - 4) == load32(b + width - 4);
  for (uint32_t i = 0; i < width; i++) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

void ProgressTicker::tick(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && !first_ && now - last_ < std::chrono::milliseconds(100)) return;
  first_ = false;
  last_ = now;
  check_interrupt();
  if (report_ == R_NilValue) return;
  SEXP report = report_;
  const double bytes = base_ + used_ * scale_;
  r_call([report, bytes] {
    SEXP call = PROTECT(Rf_lang2(report, Rf_ScalarReal(bytes)));
    Rf_eval(call, R_GlobalEnv);
    UNPROTECT(1);
    return R_NilValue;
  });
}

namespace {

// Tables of fewer rows are parsed on R's thread alone: the workers would
// cost more to start than they save.
constexpr uint64_t ROWS_FOR_WORKERS = 2048;

// How far ahead of the row it fills R's thread fetches cache slots.
constexpr size_t PREFETCH_ROWS = 8;

}  // namespace

ColumnFiller::ColumnFiller(std::vector<OutputColumn>* columns, RowDestination* destination,
                           ProgressTicker* ticker, uint64_t rows)
    : columns_(columns), destination_(destination), ticker_(ticker) {
  // Room for any decoded field (255 bytes, up to 3 bytes of UTF-8 each), so
  // that building text never allocates while R may jump.
  text_scratch_.reserve(4096);
  // A cache slot for every few rows: a small table does not pay for caches
  // it cannot fill.
  cache_slots_ = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(rows / 4, 64),
                                                          TEXT_CACHE_SLOTS));
  pool_wanted_ = rows >= ROWS_FOR_WORKERS;
}

void ColumnFiller::prepare_cache(OutputColumn* column, uint32_t width) {
  if (column->cache.reserved()) return;
  column->cache.reserve(cache_slots_, width > 8);
  const R_xlen_t slots = static_cast<R_xlen_t>(column->cache.slots());
  column->pool.reset(r_call([slots] { return Rf_allocVector(STRSXP, slots); }));
}

void ColumnFiller::start_file(const FilePlan& plan, uint64_t first_row) {
  plan_ = plan;
  first_row_ = first_row;
  stop_ = FillStop::none;
  auto_ = AutoEncoding();
  bad_text_.clear();
  const size_t n = columns_->size();
  integers_.assign(n, IntegerColumn());
  bounds_.resize(n);
  int_scratch_.resize(n);
  irregular_scratch_.resize(n);
  for (OutputColumn& column : *columns_) column.cache.clear();
}

bool ColumnFiller::header(const DbfHeader& header) {
  record_length_ = header.record_length;
  std::vector<int> fields = plan_.fields;
  fields.resize(columns_->size(), -1);
  if (!lay_out_fields(header, fields, &layout_)) {
    stop_ = FillStop::plan_mismatch;
    return false;
  }
  return true;
}

bool ColumnFiller::records(const uint8_t* data, size_t count, uint64_t first) {
  uint64_t row = first_row_ + first;
  start_pool();
  // "auto" checks the text of the records for UTF-8. With workers, and the
  // records in one block of the destination, a worker checks them while R's
  // thread makes the strings of ASCII values, which read alike in UTF-8 and
  // code page 850; R's thread waits for the check at the first value that
  // is not ASCII, and after the block.
  check_ = TextCheck{};
  if (plan_.check_utf8 && pool_ != nullptr && destination_->room(row) >= count) {
    check_.data = data;
    check_.count = count;
    check_.pending = true;
  } else if (plan_.check_utf8) {
    if (auto_.check(data, count, record_length_, layout_.text_fields) ==
        AutoEncoding::Step::start_again) {
      stop_ = FillStop::not_utf8;
      return false;
    }
    // Turned to code page 850 with only ASCII text before: the values made
    // so far, and those cached, read alike in both.
    plan_.encoding = auto_.encoding();
  }
  size_t done = 0;
  while (done < count) {
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>(count - done, destination_->room(row)));
    fill_block(data + done * record_length_, n, row);
    if (stop_ != FillStop::none) return false;
    done += n;
    row += n;
    if (!destination_->filled(row)) return false;
  }
  ticker_->tick();
  return true;
}

void ColumnFiller::start_pool() {
  if (!pool_wanted_) return;
  pool_wanted_ = false;
  const size_t threads = parse_threads();
  if (threads != 0) pool_ = std::make_unique<WorkerPool>(threads);
}

void ColumnFiller::settle_check() {
  if (!check_.pending) return;
  pool_->wait(0);
  check_.pending = false;
  if (check_.step == AutoEncoding::Step::start_again) {
    stop_ = FillStop::not_utf8;
    return;
  }
  plan_.encoding = auto_.encoding();
}

bool ColumnFiller::progress(uint64_t input_used) {
  ticker_->input_used(input_used);
  ticker_->tick();
  return true;
}

std::vector<bool> ColumnFiller::integers_turned_double() const {
  std::vector<bool> turned(integers_.size());
  for (size_t j = 0; j < integers_.size(); j++) turned[j] = integers_[j].is_double();
  return turned;
}

void ColumnFiller::fill_block(const uint8_t* block, size_t count, uint64_t row) {
  // Text columns first, so that R's thread can begin making strings at once
  // while the workers parse the rest.
  tasks_.clear();
  missing_double_ = NA_REAL;
  for (const bool text : {true, false}) {
    for (size_t j = 0; j < columns_->size(); j++) {
      const FieldSlice slice = layout_.slices[j];
      if (slice.width == 0) {
        if (text) fill_missing(j, row, count);
        continue;
      }
      if (((*columns_)[j].kind == ColumnKind::text) != text) continue;
      plan_task(j, FieldColumn{block + slice.offset, count, record_length_, slice.width}, row);
    }
  }
  if (check_.pending) {
    ColumnTask check{ColumnTask::check, 0, FieldColumn{check_.data, check_.count, 0, 0},
                     nullptr, nullptr, 0};
    tasks_.insert(tasks_.begin(), check);
  }
  if (pool_ == nullptr) {
    for (ColumnTask& task : tasks_) {
      run_task(&task);
      if (task.kind == ColumnTask::text) fill_text(task, row);
      if (stop_ != FillStop::none) return;
    }
  } else {
    // Every task is done before this frame is left, whichever way: they
    // write into the block's vectors and read the block's records.
    struct Drain {
      WorkerPool* pool;
      ~Drain() { pool->drain(); }
    } drain{pool_.get()};
    pool_->start(tasks_.size(), [this](size_t k) { run_task(&tasks_[k]); });
    for (size_t k = check_.pending ? 1 : 0;
         k < tasks_.size() && tasks_[k].kind == ColumnTask::text; k++) {
      pool_->wait(k);
      fill_text(tasks_[k], row);
      if (stop_ != FillStop::none) break;
    }
    pool_->finish();
    if (stop_ == FillStop::none) settle_check();
    if (stop_ != FillStop::none) return;
  }
  for (const ColumnTask& task : tasks_) finish_integers(task, row);
}

void ColumnFiller::plan_task(size_t j, const FieldColumn& field, uint64_t row) {
  OutputColumn& column = (*columns_)[j];
  SEXP vector = destination_->column(j);
  const uint64_t at = destination_->position(row);
  ColumnTask task{ColumnTask::text, j, field, nullptr, nullptr, field.count};
  switch (column.kind) {
    case ColumnKind::text:
      prepare_cache(&column, field.width);
      // Grown, never shrunk: a shorter block leaves the rest as it was.
      if (bounds_[j].size() < field.count) bounds_[j].resize(field.count);
      break;
    case ColumnKind::integer:
    case ColumnKind::number:
      if (layout_.kinds[j] != ColumnKind::integer) {
        task.kind = ColumnTask::numbers;
        task.doubles = REAL(vector) + at;
      } else if (integers_[j].is_double()) {
        task.kind = ColumnTask::integers;
        task.doubles = REAL(vector) + at;
      } else if (TYPEOF(vector) == INTSXP) {
        task.kind = ColumnTask::integers;
        task.ints = INTEGER(vector) + at;
      } else {
        // An integer field into a column of doubles: parsed as integers
        // first, as an integer column is until it turns.
        task.kind = ColumnTask::integers;
        int_scratch_[j].resize(field.count);
        task.ints = int_scratch_[j].data();
        task.doubles = REAL(vector) + at;
      }
      break;
    case ColumnKind::date:
      task.kind = ColumnTask::dates;
      task.doubles = REAL(vector) + at;
      break;
    case ColumnKind::logical:
      task.kind = ColumnTask::logicals;
      task.ints = LOGICAL(vector) + at;
      break;
  }
  tasks_.push_back(task);
}

void ColumnFiller::run_task(ColumnTask* task) {
  const FieldColumn& field = task->field;
  const double missing = missing_double_;
  switch (task->kind) {
    case ColumnTask::check:
      check_.step = auto_.check(field.first, field.count, record_length_, layout_.text_fields);
      return;
    case ColumnTask::text:
      find_bounds(field, (*columns_)[task->column].cache, bounds_[task->column].data());
      return;
    case ColumnTask::numbers:
      parse_numbers(field, task->doubles, missing);
      return;
    case ColumnTask::integers: {
      IntegerColumn& state = integers_[task->column];
      if (state.is_double()) {
        state.parse_doubles(field, task->doubles, missing);
        return;
      }
      task->parsed = state.parse_ints(field, task->ints, NA_INTEGER);
      if (task->doubles != nullptr) {
        for (size_t i = 0; i < task->parsed; i++) {
          task->doubles[i] =
              task->ints[i] == NA_INTEGER ? missing : static_cast<double>(task->ints[i]);
        }
      }
      return;
    }
    case ColumnTask::dates: {
      std::vector<size_t>& irregular = irregular_scratch_[task->column];
      irregular.clear();
      parse_dates(field, task->doubles, missing, &irregular);
      return;
    }
    case ColumnTask::logicals:
      parse_logicals(field, task->ints, NA_LOGICAL);
      return;
  }
}

void ColumnFiller::find_bounds(const FieldColumn& field, const TextCache<SEXP>& cache,
                               TextBounds* bounds) {
  const uint8_t* before = nullptr;
  for (size_t i = 0; i < field.count; i++) {
    const uint8_t* bytes = field_at(field, i);
    if (before != nullptr && same_field(bytes, before, field.width)) {
      bounds[i] = TextBounds{nullptr, 0, 0, TextBounds::same};
      continue;
    }
    const TextValue value = text_value(bytes, field.width);
    bounds[i] = TextBounds{
        value.data, cache.slot_for(value), static_cast<uint16_t>(value.size),
        is_ascii(value.data, value.size) ? TextBounds::ascii : TextBounds::other};
    before = bytes;
  }
}

void ColumnFiller::fill_text(const ColumnTask& task, uint64_t row) {
  const size_t j = task.column;
  const FieldColumn& field = task.field;
  OutputColumn& column = (*columns_)[j];
  SEXP vector = destination_->column(j);
  SEXP pool = column.pool.get();
  const R_xlen_t at = static_cast<R_xlen_t>(destination_->position(row));
  const TextBounds* bounds = bounds_[j].data();
  TextCache<SEXP>& cache = column.cache;
  std::string& scratch = text_scratch_;
  const cetype_t mark = plan_.encoding == TextEncoding::bytes ? CE_NATIVE : CE_UTF8;
  const bool require_utf8 = plan_.require_utf8;
  size_t invalid_at = SIZE_MAX;
  // Where the loop stopped to wait for the check of "auto", before a value
  // that is not ASCII: the encoding decides how it reads.
  size_t paused_at = SIZE_MAX;
  size_t from = 0;
  SEXP before_string = NA_STRING;  // in the vector, so protected
  for (;;) {
    r_call([&] {
      for (size_t i = from; i < field.count; i++) {
        // The cache slots of the values a few rows on are fetched now: a
        // column's cache is larger than the processor's nearest caches.
        if (i + PREFETCH_ROWS < field.count) {
          const TextBounds& next = bounds[i + PREFETCH_ROWS];
          if (next.kind != TextBounds::same && next.size != 0) cache.prefetch(next.slot);
        }
        const TextBounds& found = bounds[i];
        if (found.kind == TextBounds::same) {
          SET_STRING_ELT(vector, at + static_cast<R_xlen_t>(i), before_string);
          continue;
        }
        SEXP string = NA_STRING;
        if (found.size != 0) {
          const TextValue value{found.data, found.size};
          if (SEXP* cached = cache.find_in(found.slot, value)) {
            string = *cached;
          } else {
            // ASCII is its own UTF-8, in every encoding.
            const char* text = reinterpret_cast<const char*>(value.data);
            size_t size = value.size;
            if (found.kind == TextBounds::other) {
              if (check_.pending) {
                paused_at = i;
                break;
              }
              if (require_utf8 && !field_is_utf8(field_at(field, i), field.width)) {
                invalid_at = i;
                break;
              }
              scratch.clear();
              append_utf8(value, plan_.encoding, &scratch);
              text = scratch.data();
              size = scratch.size();
            }
            string = Rf_mkCharLenCE(text, static_cast<int>(size), mark);
            const int64_t slot = cache.put_in(found.slot, value, string);
            if (slot >= 0) SET_STRING_ELT(pool, static_cast<R_xlen_t>(slot), string);
          }
        }
        SET_STRING_ELT(vector, at + static_cast<R_xlen_t>(i), string);
        before_string = string;
      }
      return R_NilValue;
    });
    if (paused_at == SIZE_MAX) break;
    settle_check();
    if (stop_ != FillStop::none) return;
    from = paused_at;
    paused_at = SIZE_MAX;
  }
  if (invalid_at != SIZE_MAX) {
    const TextValue value = text_value(field_at(field, invalid_at), field.width);
    bad_text_.assign(reinterpret_cast<const char*>(value.data), value.size);
    stop_ = FillStop::invalid_utf8;
  }
}

void ColumnFiller::finish_integers(const ColumnTask& task, uint64_t row) {
  if (task.kind != ColumnTask::integers || task.parsed == task.field.count) return;
  const size_t j = task.column;
  const uint64_t at = destination_->position(row);
  SEXP vector = destination_->column(j);
  if (TYPEOF(vector) == INTSXP) {
    turn_double(j, at + task.parsed);
    vector = destination_->column(j);
  }
  FieldColumn rest = task.field;
  rest.first = field_at(task.field, task.parsed);
  rest.count = task.field.count - task.parsed;
  integers_[j].parse_doubles(rest, REAL(vector) + at + task.parsed, NA_REAL);
}

void ColumnFiller::turn_double(size_t j, uint64_t filled) {
  SEXP old = destination_->column(j);
  const R_xlen_t n = XLENGTH(old);
  SEXP fresh = r_call([n] { return Rf_allocVector(REALSXP, n); });
  const int* ints = INTEGER(old);
  double* doubles = REAL(fresh);
  for (uint64_t i = 0; i < filled; i++) {
    doubles[i] = ints[i] == NA_INTEGER ? NA_REAL : static_cast<double>(ints[i]);
  }
  destination_->set_column(j, fresh);
  (*columns_)[j].kind = ColumnKind::number;
}

void ColumnFiller::fill_missing(size_t j, uint64_t row, size_t count) {
  SEXP vector = destination_->column(j);
  const R_xlen_t at = static_cast<R_xlen_t>(destination_->position(row));
  const R_xlen_t end = at + static_cast<R_xlen_t>(count);
  switch (TYPEOF(vector)) {
    case STRSXP:
      for (R_xlen_t i = at; i < end; i++) SET_STRING_ELT(vector, i, NA_STRING);
      break;
    case INTSXP:
      std::fill(INTEGER(vector) + at, INTEGER(vector) + end, NA_INTEGER);
      break;
    case LGLSXP:
      std::fill(LOGICAL(vector) + at, LOGICAL(vector) + end, NA_LOGICAL);
      break;
    case REALSXP:
      std::fill(REAL(vector) + at, REAL(vector) + end, NA_REAL);
      break;
    default:
      break;
  }
}

}  // namespace quarnelo
