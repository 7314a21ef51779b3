/*
 * Allocates the R vectors that decoded rows are written into, either one set for a whole read or a
 * fresh set for each chunk. Both destinations keep their columns in a preserved list, so a vector
 * lives as long as the list holds it. A chunk is started, filled by the caller, then passed to the
 * R callback from filled(), which starts the next one. After start_over() the same chunks are
 * filled again silently until the reading gets past those already handed over.
 */
#include "row_destinations.h"

#include <algorithm>
#include <cstring>

namespace quarnelo {

SEXP allocate_column(ColumnKind kind, R_xlen_t rows) {
  SEXPTYPE type = STRSXP;
  switch (kind) {
    case ColumnKind::text: type = STRSXP; break;
    case ColumnKind::integer: type = INTSXP; break;
    case ColumnKind::number:
    case ColumnKind::date: type = REALSXP; break;
    case ColumnKind::logical: type = LGLSXP; break;
  }
  const bool date = kind == ColumnKind::date;
  return r_call([type, rows, date] {
    // Protected because setting the class allocates, which may run R's garbage collector.
    SEXP vector = PROTECT(Rf_allocVector(type, rows));
    // Dates are days since 1970-01-01, as R's Date class holds them.
    if (date) Rf_setAttrib(vector, R_ClassSymbol, Rf_mkString("Date"));
    UNPROTECT(1);
    return vector;
  });
}

namespace {

SEXP make_columns(const std::vector<OutputColumn>& columns, R_xlen_t rows) {
  const R_xlen_t n = static_cast<R_xlen_t>(columns.size());
  SEXP list = r_call([n] { return Rf_allocVector(VECSXP, n); });
  ProtectScope protect;
  protect(list);
  for (R_xlen_t j = 0; j < n; j++) {
    // Each new vector is reachable from the protected list before the next one is allocated.
    SET_VECTOR_ELT(list, j, allocate_column(columns[static_cast<size_t>(j)].kind, rows));
  }
  return list;
}

}  // namespace

WholeDestination::WholeDestination(const std::vector<OutputColumn>& columns, uint64_t rows)
    : rows_(rows) {
  list_.reset(make_columns(columns, static_cast<R_xlen_t>(rows)));
}

void WholeDestination::set_column(size_t j, SEXP vector) {
  SET_VECTOR_ELT(list_.get(), static_cast<R_xlen_t>(j), vector);
}

ChunkDestination::ChunkDestination(std::vector<OutputColumn>* columns, uint64_t rows,
                                   uint64_t chunk_size, SEXP callback)
    : columns_(columns), rows_(rows), chunk_size_(chunk_size), callback_(callback) {
  start_chunk(0);
}

void ChunkDestination::start_chunk(uint64_t start) {
  start_ = start;
  // With 250 rows and chunks of 100, the chunk starting at 200 gets 50.
  size_ = std::min(chunk_size_, rows_ - start);
  // Lets go of the old chunk first, so that R can reclaim it while the new one is allocated.
  chunk_.reset(R_NilValue);
  chunk_.reset(make_columns(*columns_, static_cast<R_xlen_t>(size_)));
}

void ChunkDestination::set_column(size_t j, SEXP vector) {
  SET_VECTOR_ELT(chunk_.get(), static_cast<R_xlen_t>(j), vector);
}

void ChunkDestination::start_over() {
  // The maximum matters when a reading begins again twice: with 3 chunks handed over and only 1
  // refilled, handed_ must stay 3.
  handed_ = std::max(handed_, chunks_);
  chunks_ = 0;
  start_chunk(0);
}

bool ChunkDestination::filled(uint64_t end) {
  // Nothing to do until the chunk is full; a table without rows never calls the callback.
  if (end < start_ + size_ || size_ == 0) return true;
  if (chunks_ < handed_) {
    chunks_++;
    if (end < rows_) start_chunk(end);
    return true;
  }
  ProtectScope protect;
  SEXP chunk = chunk_.get();
  SEXP callback = callback_;
  // R counts rows from 1, and a double holds row numbers beyond R's 32-bit integers.
  const double first = static_cast<double>(start_) + 1;
  SEXP answer = protect(r_call([callback, chunk, first] {
    SEXP call = PROTECT(Rf_lang3(callback, chunk, Rf_ScalarReal(first)));
    SEXP value = Rf_eval(call, R_GlobalEnv);
    UNPROTECT(1);
    return value;
  }));
  chunks_++;
  // Only a single FALSE stops: NULL, NA (not stored as 0) and longer vectors all go on.
  const bool go_on = !(TYPEOF(answer) == LGLSXP && XLENGTH(answer) == 1 && LOGICAL(answer)[0] == 0);
  if (!go_on) {
    stopped_ = true;
    return false;
  }
  if (end < rows_) start_chunk(end);
  return true;
}

}  // namespace quarnelo
