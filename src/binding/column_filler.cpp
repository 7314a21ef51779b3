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
  stop_ = FillerStop::none;
  auto_ = AutoEncoding();
  bad_text_.clear();
  integers_.assign(columns_->size(), IntegerColumn());
  for (OutputColumn& column : *columns_) column.cache.clear();
}

bool ColumnFiller::header(const DbfHeader& header) {
  record_length_ = header.record_length;
  const size_t n = columns_->size();
  slices_.assign(n, FieldSlice{0, 0});
  field_kinds_.assign(n, ColumnKind::text);
  for (size_t j = 0; j < n; j++) {
    const int field = j < plan_.fields.size() ? plan_.fields[j] : -1;
    if (field < 0) continue;
    if (static_cast<size_t>(field) >= header.fields.size()) {
      stop_ = FillerStop::plan_mismatch;
      return false;
    }
    const DbfField& chosen = header.fields[static_cast<size_t>(field)];
    slices_[j] = FieldSlice{chosen.offset, chosen.length};
    field_kinds_[j] = column_kind(chosen);
  }
  text_fields_.clear();
  for (const DbfField& field : header.fields) {
    if (column_kind(field) == ColumnKind::text) {
      text_fields_.push_back(FieldSlice{field.offset, field.length});
    }
  }
  return true;
}

bool ColumnFiller::records(const uint8_t* data, size_t count, uint64_t first) {
  if (plan_.check_utf8) {
    if (auto_.check(data, count, record_length_, text_fields_) == AutoEncoding::Step::start_again) {
      stop_ = FillerStop::not_utf8;
      return false;
    }
    // Turned to code page 850 with only ASCII text before: the values made
    // so far, and those cached, read alike in both.
    plan_.encoding = auto_.encoding();
  }
  uint64_t row = first_row_ + first;
  size_t done = 0;
  while (done < count) {
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>(count - done, destination_->room(row)));
    const uint8_t* block = data + done * record_length_;
    for (size_t j = 0; j < columns_->size(); j++) {
      if (slices_[j].width == 0) {
        fill_missing(j, row, n);
      } else {
        fill(j, FieldColumn{block + slices_[j].offset, n, record_length_, slices_[j].width}, row);
      }
      if (stop_ != FillerStop::none) return false;
    }
    done += n;
    row += n;
    if (!destination_->filled(row)) return false;
  }
  ticker_->tick();
  return true;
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

void ColumnFiller::fill(size_t j, const FieldColumn& field, uint64_t row) {
  OutputColumn& column = (*columns_)[j];
  SEXP vector = destination_->column(j);
  const uint64_t at = destination_->position(row);
  switch (column.kind) {
    case ColumnKind::text:
      fill_text(j, field, row);
      return;
    case ColumnKind::integer:
    case ColumnKind::number:
      if (field_kinds_[j] == ColumnKind::integer) {
        fill_integers(j, j, field, row);
      } else {
        parse_numbers(field, REAL(vector) + at, NA_REAL);
      }
      return;
    case ColumnKind::date:
      fill_dates(j, field, row);
      return;
    case ColumnKind::logical:
      parse_logicals(field, LOGICAL(vector) + at, NA_LOGICAL);
      return;
  }
}

void ColumnFiller::fill_text(size_t j, const FieldColumn& field, uint64_t row) {
  OutputColumn& column = (*columns_)[j];
  prepare_cache(&column, field.width);
  SEXP vector = destination_->column(j);
  SEXP pool = column.pool.get();
  const R_xlen_t at = static_cast<R_xlen_t>(destination_->position(row));
  TextCache<SEXP>& cache = column.cache;
  std::string& scratch = text_scratch_;
  const TextEncoding encoding = plan_.encoding;
  const cetype_t mark = encoding == TextEncoding::bytes ? CE_NATIVE : CE_UTF8;
  const bool require_utf8 = plan_.require_utf8;
  size_t invalid_at = SIZE_MAX;
  size_t* invalid = &invalid_at;
  r_call([&field, vector, pool, at, &cache, &scratch, encoding, mark, require_utf8, invalid] {
    // Codes often stand the same in record after record: a field whose
    // bytes are those of the record before takes its value at once.
    const uint8_t* before = nullptr;
    SEXP before_string = NA_STRING;
    for (size_t i = 0; i < field.count; i++) {
      const uint8_t* bytes = field_at(field, i);
      if (before != nullptr && same_field(bytes, before, field.width)) {
        SET_STRING_ELT(vector, at + static_cast<R_xlen_t>(i), before_string);
        continue;
      }
      const TextValue value = text_value(bytes, field.width);
      SEXP string = NA_STRING;
      if (value.size != 0) {
        if (SEXP* cached = cache.find(value)) {
          string = *cached;
        } else {
          if (require_utf8 && !field_is_utf8(bytes, field.width)) {
            *invalid = i;
            break;
          }
          scratch.clear();
          append_utf8(value, encoding, &scratch);
          string = Rf_mkCharLenCE(scratch.data(), static_cast<int>(scratch.size()), mark);
          const int64_t slot = cache.put(value, string);
          if (slot >= 0) SET_STRING_ELT(pool, static_cast<R_xlen_t>(slot), string);
        }
      }
      SET_STRING_ELT(vector, at + static_cast<R_xlen_t>(i), string);
      before = bytes;
      before_string = string;
    }
    return R_NilValue;
  });
  if (invalid_at != SIZE_MAX) {
    const TextValue value = text_value(field_at(field, invalid_at), field.width);
    bad_text_.assign(reinterpret_cast<const char*>(value.data), value.size);
    stop_ = FillerStop::invalid_utf8;
  }
}

void ColumnFiller::fill_integers(size_t j, size_t state_index, const FieldColumn& field,
                                 uint64_t row) {
  IntegerColumn& state = integers_[state_index];
  SEXP vector = destination_->column(j);
  const uint64_t at = destination_->position(row);
  if (state.is_double()) {
    state.parse_doubles(field, REAL(vector) + at, NA_REAL);
    return;
  }
  const bool into_ints = TYPEOF(vector) == INTSXP;
  int32_t* ints = nullptr;
  if (into_ints) {
    ints = INTEGER(vector) + at;
  } else {
    int_scratch_.resize(field.count);
    ints = int_scratch_.data();
  }
  const size_t parsed = state.parse_ints(field, ints, NA_INTEGER);
  if (!into_ints) {
    double* doubles = REAL(vector) + at;
    for (size_t i = 0; i < parsed; i++) {
      doubles[i] = ints[i] == NA_INTEGER ? NA_REAL : static_cast<double>(ints[i]);
    }
  }
  if (parsed == field.count) return;
  if (into_ints) {
    turn_double(j, at + parsed);
    vector = destination_->column(j);
  }
  FieldColumn rest = field;
  rest.first = field_at(field, parsed);
  rest.count = field.count - parsed;
  state.parse_doubles(rest, REAL(vector) + at + parsed, NA_REAL);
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

void ColumnFiller::fill_dates(size_t j, const FieldColumn& field, uint64_t row) {
  const uint64_t at = destination_->position(row);
  double* out = REAL(destination_->column(j)) + at;
  irregular_scratch_.clear();
  parse_dates(field, out, NA_REAL, &irregular_scratch_);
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
