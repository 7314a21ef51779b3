/*
 * Turns blocks of fixed-width table records into typed column buffers, one column per planned
 * kind. A read begins with start_reading, takes the field layout from header, and then appends
 * each block given to records at row rows_, the position all fill methods share. When a chunk size
 * is set, full chunks go to the callback and filling begins again at row 0; finish_chunks hands
 * over the remainder. A method that returns false leaves its reason in stop_, which ColumnsSink
 * sorts into failures and deliberate stops. After reading, settle_texts merges equal texts and
 * renumbers their codes.
 */
#include "table_columns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>


namespace quarnelo::python {

template <typename T>
void Buffer<T>::reserve(size_t count) {
  if (count <= capacity_) return;
  void* grown = std::realloc(data_, std::max<size_t>(count, 1) * sizeof(T));
  // realloc leaves the old block alone when it fails, so data_ and capacity_ still match when this
  // throws.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<T*>(grown);
  capacity_ = count;
}

// Growing takes at least half the capacity again, so many small appends stay cheap: at capacity
// 1000, resize(1001) reserves 1500. Shrinking keeps the memory. Added elements are not
// initialised, so the caller must write each one.
template <typename T>
void Buffer<T>::resize(size_t count) {
  if (count > capacity_) reserve(std::max(count, capacity_ + capacity_ / 2));
  size_ = count;
}

// The member bodies are visible only here, so a new element type needs its own line in this list.
template class Buffer<int32_t>;
template class Buffer<double>;
template class Buffer<int64_t>;
template class Buffer<int8_t>;
template class Buffer<uint8_t>;

namespace {

// The buffer of the column's kind, handed to `act`.
template <typename Act>
void on_buffer(ColumnData* column, Act act) {
  switch (column->kind) {
    case ColumnKind::text:
    case ColumnKind::integer:
      act(column->ints);
      break;
    case ColumnKind::number:
      act(column->doubles);
      break;
    case ColumnKind::date:
      act(column->seconds);
      break;
    case ColumnKind::logical:
      act(column->flags);
      break;
  }
}

}  // namespace

void ColumnData::resize(size_t rows) {
  on_buffer(this, [rows](auto& buffer) { buffer.resize(rows); });
}

void ColumnData::reserve(size_t rows) {
  on_buffer(this, [rows](auto& buffer) { buffer.reserve(rows); });
}

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

bool same_field(const uint8_t* a, const uint8_t* b, uint32_t width) {
  return std::memcmp(a, b, width) == 0;
}

}  // namespace

TableColumns::TableColumns(const std::vector<ColumnKind>& kinds, uint64_t chunk_rows,
                           Deliver deliver)
    : planned_(kinds), columns_(kinds.size()), text_(kinds.size()), chunk_rows_(chunk_rows),
      deliver_(std::move(deliver)) {
  for (size_t j = 0; j < kinds.size(); j++) columns_[j].kind = kinds[j];
}

// The codes map holds views into the strings of keys, so both have to be emptied together. The
// columns' texts stay: later codes go on from the end of that list.
void TableColumns::clear_text_state() {
  for (TextState& state : text_) {
    state.cache.clear();
    state.codes.clear();
    state.keys.clear();
  }
}

void TableColumns::start_reading(const FilePlan& plan, uint64_t expected) {
  plan_ = plan;
  stop_ = FillStop::none;
  auto_ = AutoEncoding();
  bad_text_.clear();
  // Filling begins at the file's first row, so a second attempt at the same file writes over the
  // rows of the first.
  rows_ = file_first_row_;
  integers_.assign(columns_.size(), IntegerColumn());
  // The stored bytes of a value mean other text in another file or encoding.
  clear_text_state();
  const uint64_t room = chunk_rows_ != 0 ? std::min(chunk_rows_, expected) : expected;
  for (ColumnData& column : columns_) column.reserve(rows_ + room);
}

bool TableColumns::header(const DbfHeader& header) {
  record_length_ = header.record_length;
  // One field a column: a plan for fewer columns leaves the rest absent.
  std::vector<int> fields = plan_.fields;
  // With three columns, a plan of {4, 0} becomes {4, 0, -1}.
  fields.resize(columns_.size(), -1);
  if (!lay_out_fields(header, fields, &layout_)) {
    stop_ = FillStop::plan_mismatch;
    return false;
  }
  return true;
}

// Splits the block where chunks end. With chunks of 1000 rows, 900 of them filled, a block of 250
// gives 100 rows, a delivery, then 150 rows from row 0.
bool TableColumns::records(const uint8_t* data, size_t count, uint64_t) {
  if (plan_.check_utf8) {
    if (auto_.check(data, count, record_length_, layout_.text_fields) == AutoEncoding::Step::start_again) {
      stop_ = FillStop::not_utf8;
      return false;
    }
    // Turned to code page 850 with only ASCII text before: the values made
    // so far read alike in both.
    plan_.encoding = auto_.encoding();
  }
  size_t done = 0;
  while (done < count) {
    size_t n = count - done;
    // rows_ must be below chunk_rows_ here, or the unsigned difference would wrap. Delivering as
    // soon as a chunk is full keeps it so.
    if (chunk_rows_ != 0) n = static_cast<size_t>(std::min<uint64_t>(n, chunk_rows_ - rows_));
    const uint8_t* block = data + done * record_length_;
    // All columns grow before any is filled, since the fill methods take raw pointers into the
    // buffers.
    for (ColumnData& column : columns_) column.resize(rows_ + n);
    for (size_t j = 0; j < columns_.size(); j++) {
      const FieldSlice slice = layout_.slices[j];
      if (slice.width == 0) {
        fill_missing(j, rows_, n);
      } else {
        fill(j, FieldColumn{block + slice.offset, n, record_length_, slice.width}, rows_);
      }
      // rows_ has not moved yet, so a block that stopped halfway is not counted.
      if (stop_ != FillStop::none) return false;
    }
    done += n;
    rows_ += n;
    if (chunk_rows_ != 0 && rows_ == chunk_rows_ && !deliver_chunk()) return false;
  }
  return true;
}

// An empty chunk never reaches the callback and counts as success. A chunk the callback answers
// with false is still counted as delivered.
bool TableColumns::deliver_chunk() {
  if (rows_ == 0) return true;
  const uint64_t rows = rows_;
  const bool go_on = deliver_(&columns_, rows);
  delivered_ += rows;
  chunks_++;
  // Every chunk has buffers of its own, of the planned kinds.
  for (size_t j = 0; j < columns_.size(); j++) {
    columns_[j] = ColumnData();
    // The integer state outlives the chunk. Once it is double, fill_integers writes to doubles
    // without looking at the kind, so the new column must start as number.
    columns_[j].kind = integers_.empty() || !integers_[j].is_double() ? planned_[j] : ColumnKind::number;
  }
  // The codes index the texts of the chunk just handed over; the new chunk numbers its texts from
  // 0.
  clear_text_state();
  rows_ = file_first_row_ = 0;
  if (!go_on) stop_ = FillStop::callback;
  return go_on;
}

bool TableColumns::finish_chunks() { return deliver_chunk(); }

void TableColumns::fill(size_t j, const FieldColumn& field, uint64_t at) {
  ColumnData& column = columns_[j];
  switch (column.kind) {
    case ColumnKind::text:
      fill_text(j, field, at);
      return;
    case ColumnKind::integer:
    case ColumnKind::number:
      // The column's kind and the file's field kind can differ: a number column may be fed by an
      // integer field, which fill_integers converts.
      if (layout_.kinds[j] == ColumnKind::integer) {
        fill_integers(j, field, at);
      } else {
        parse_numbers(field, column.doubles.data() + at, std::numeric_limits<double>::quiet_NaN());
      }
      return;
    case ColumnKind::date:
      fill_dates(j, field, at);
      return;
    case ColumnKind::logical:
      fill_logicals(j, field, at);
      return;
  }
}

// Finds each code by the cheapest way first: the record before, the cache, the map, and only then
// decoding. In a new column the values A, A, B, A get codes 0, 0, 1, 0, and only two texts are
// decoded. An empty value gets MISSING_CODE and no text.
void TableColumns::fill_text(size_t j, const FieldColumn& field, uint64_t at) {
  ColumnData& column = columns_[j];
  TextState& state = text_[j];
  if (!state.cache.reserved()) state.cache.reserve(TEXT_CACHE_SLOTS, field.width > 8);
  int32_t* codes = column.ints.data() + at;
  // Codes often stand the same in record after record: a field whose bytes
  // are those of the record before takes its code at once.
  const uint8_t* before = nullptr;
  int32_t before_code = MISSING_CODE;
  for (size_t i = 0; i < field.count; i++) {
    const uint8_t* bytes = field_at(field, i);
    if (before != nullptr && same_field(bytes, before, field.width)) {
      codes[i] = before_code;
      continue;
    }
    const TextValue value = text_value(bytes, field.width);
    int32_t code = MISSING_CODE;
    if (value.size != 0) {
      if (const int32_t* cached = state.cache.find(value)) {
        code = *cached;
      } else {
        const std::string_view key(reinterpret_cast<const char*>(value.data), value.size);
        const auto found = state.codes.find(key);
        if (found != state.codes.end()) {
          code = found->second;
        } else {
          // Checking at first sight is enough, because a value found in the cache or map has
          // passed here already.
          if (plan_.require_utf8 && !field_is_utf8(bytes, field.width)) {
            bad_text_.assign(key);
            stop_ = FillStop::invalid_utf8;
            return;
          }
          decoded_.clear();
          append_utf8(value, plan_.encoding, &decoded_);
          code = static_cast<int32_t>(column.texts.size());
          column.texts.push_back(decoded_);
          // The key views the record's bytes, so the map needs a copy that lasts. Its view points
          // into that copy, so elements of keys must not move as the container grows.
          state.keys.emplace_back(key);
          state.codes.emplace(std::string_view(state.keys.back()), code);
        }
        state.cache.put(value, code);
      }
    }
    codes[i] = code;
    before = bytes;
    before_code = code;
  }
}

// Parses as integers until a value does not fit, then goes on in doubles. If a block of 5 at row
// 100 stops after 2 values, turn_double converts rows 0 to 101 and the other 3 are parsed into
// rows 102 to 104.
void TableColumns::fill_integers(size_t j, const FieldColumn& field, uint64_t at) {
  ColumnData& column = columns_[j];
  IntegerColumn& state = integers_[j];
  const double missing = std::numeric_limits<double>::quiet_NaN();
  if (state.is_double()) {
    state.parse_doubles(field, column.doubles.data() + at, missing);
    return;
  }
  // The column can be number while this file's state still reads integers; those go through the
  // scratch buffer and are widened below.
  const bool into_ints = column.kind == ColumnKind::integer;
  int32_t* ints = nullptr;
  if (into_ints) {
    ints = column.ints.data() + at;
  } else {
    int_scratch_.resize(field.count);
    ints = int_scratch_.data();
  }
  const size_t parsed = state.parse_ints(field, ints, MISSING_INT);
  if (!into_ints) {
    double* doubles = column.doubles.data() + at;
    for (size_t i = 0; i < parsed; i++) {
      doubles[i] = ints[i] == MISSING_INT ? missing : static_cast<double>(ints[i]);
    }
  }
  if (parsed == field.count) return;
  // This must come before the doubles pointer is taken below: until then the column has only its
  // integer buffer.
  if (into_ints) turn_double(j, at + parsed);
  FieldColumn rest = field;
  rest.first = field_at(field, parsed);
  rest.count = field.count - parsed;
  state.parse_doubles(rest, column.doubles.data() + at + parsed, missing);
}

// Converts the first `filled` rows and sizes doubles for all rows, leaving the rest for the caller
// to write. The integer buffer is given up only after the copy.
void TableColumns::turn_double(size_t j, uint64_t filled) {
  ColumnData& column = columns_[j];
  const size_t rows = column.ints.size();
  column.doubles.resize(rows);
  const int32_t* ints = column.ints.data();
  double* doubles = column.doubles.data();
  for (uint64_t i = 0; i < filled; i++) {
    doubles[i] = ints[i] == MISSING_INT ? std::numeric_limits<double>::quiet_NaN()
                                        : static_cast<double>(ints[i]);
  }
  column.ints = Buffer<int32_t>();
  column.kind = ColumnKind::number;
}

void TableColumns::fill_dates(size_t j, const FieldColumn& field, uint64_t at) {
  double_scratch_.resize(field.count);
  irregular_.clear();
  parse_dates(field, double_scratch_.data(), std::numeric_limits<double>::quiet_NaN(), &irregular_);
  int64_t* seconds = columns_[j].seconds.data() + at;
  for (size_t i = 0; i < field.count; i++) {
    const double days = double_scratch_[i];
    // NaN is tested first because casting it to an integer is undefined. Day 2 becomes 172800
    // seconds.
    seconds[i] = std::isnan(days) ? MISSING_TIME : static_cast<int64_t>(days) * SECONDS_PER_DAY;
  }
}

void TableColumns::fill_logicals(size_t j, const FieldColumn& field, uint64_t at) {
  int_scratch_.resize(field.count);
  parse_logicals(field, int_scratch_.data(), MISSING_INT);
  int8_t* flags = columns_[j].flags.data() + at;
  for (size_t i = 0; i < field.count; i++) {
    flags[i] = int_scratch_[i] == MISSING_INT ? MISSING_FLAG : static_cast<int8_t>(int_scratch_[i]);
  }
}

// Resized rows hold no defined values, so an absent field still has to write its missing marks.
void TableColumns::fill_missing(size_t j, uint64_t at, size_t count) {
  ColumnData& column = columns_[j];
  switch (column.kind) {
    case ColumnKind::text:
      std::fill_n(column.ints.data() + at, count, MISSING_CODE);
      break;
    case ColumnKind::integer:
      std::fill_n(column.ints.data() + at, count, MISSING_INT);
      break;
    case ColumnKind::number:
      std::fill_n(column.doubles.data() + at, count, std::numeric_limits<double>::quiet_NaN());
      break;
    case ColumnKind::date:
      std::fill_n(column.seconds.data() + at, count, MISSING_TIME);
      break;
    case ColumnKind::logical:
      std::fill_n(column.flags.data() + at, count, MISSING_FLAG);
      break;
  }
}

// The returned assembler belongs to this sink and is replaced by the next start.
TableSink* ColumnsSink::start(bool) {
  columns_->start_reading(plan_, expected_);
  assembler_ = std::make_unique<RecordAssembler>(columns_, max_records_);
  return assembler_.get();
}

SinkFailure ColumnsSink::failure() const { return fill_failure(columns_->stop()); }

// A row limit, a callback that declined and text that calls for another encoding count as choices;
// other stop reasons do not.
bool ColumnsSink::stopped_by_choice() const {
  return assembler_ != nullptr &&
         (assembler_->reached_limit() || columns_->stop() == FillStop::not_utf8 ||
          columns_->stop() == FillStop::callback);
}

// Gives 1 for a missing row and 0 for a present one: 7, missing, 3 becomes 0, 1, 0.
Buffer<uint8_t> integer_mask(const ColumnData& column) {
  Buffer<uint8_t> mask;
  mask.resize(column.ints.size());
  const int32_t* ints = column.ints.data();
  for (size_t i = 0; i < column.ints.size(); i++) mask.data()[i] = ints[i] == MISSING_INT;
  return mask;
}

// Texts b, a, b with codes 0, 1, 2 become a, b with codes 1, 0, 1 when sorted. Unsorted, texts
// keep their order of first appearance: b, a with codes 0, 1, 0.
void settle_texts(ColumnData* column, bool sorted) {
  std::vector<std::string>& texts = column->texts;
  std::vector<int32_t> order(texts.size());
  std::iota(order.begin(), order.end(), 0);
  if (sorted) {
    std::sort(order.begin(), order.end(), [&texts](int32_t a, int32_t b) { return texts[a] < texts[b]; });
  }
  // Distinct stored bytes may decode to the same text (a character cut off
  // at a field's end is dropped), and codes of several files meet.
  std::unordered_map<std::string_view, int32_t> seen;
  std::vector<int32_t> remap(texts.size());
  std::vector<std::string> kept;
  kept.reserve(texts.size());
  for (const int32_t old : order) {
    const auto found = seen.find(texts[old]);
    if (found != seen.end()) {
      remap[old] = found->second;
      continue;
    }
    remap[old] = static_cast<int32_t>(kept.size());
    // Copied, not moved: the keys of seen are views into texts, which must stay intact until the
    // loop ends.
    kept.push_back(texts[old]);
    seen.emplace(std::string_view(texts[old]), remap[old]);
  }
  bool identity = kept.size() == texts.size();
  for (size_t i = 0; identity && i < remap.size(); i++) identity = remap[i] == static_cast<int32_t>(i);
  if (!identity) {
    int32_t* codes = column->ints.data();
    for (size_t i = 0; i < column->ints.size(); i++) {
      // MISSING_CODE is no index into remap and has to stay as it is.
      if (codes[i] != MISSING_CODE) codes[i] = remap[static_cast<size_t>(codes[i])];
    }
  }
  texts = std::move(kept);
}

}  // namespace quarnelo::python
