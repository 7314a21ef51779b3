// The two places rows go: the vectors of a whole read, and chunks handed to
// an R function one after another.
#ifndef QUARNELO_BINDING_ROW_DESTINATIONS_H
#define QUARNELO_BINDING_ROW_DESTINATIONS_H

#include <cstdint>
#include <vector>

#include "column_filler.h"
#include "r_guard.h"
#include "values/column_kind.h"

namespace quarnelo {

// A new vector of `rows` for a column of `kind` (dates are doubles of class
// Date).
SEXP allocate_column(ColumnKind kind, R_xlen_t rows);

// All rows in one set of vectors, held in a list.
class WholeDestination final : public RowDestination {
 public:
  WholeDestination(const std::vector<OutputColumn>& columns, uint64_t rows);
  SEXP column(size_t j) const override { return VECTOR_ELT(list_.get(), static_cast<R_xlen_t>(j)); }
  void set_column(size_t j, SEXP vector) override;
  uint64_t position(uint64_t row) const override { return row; }
  uint64_t room(uint64_t row) const override { return row < rows_ ? rows_ - row : 0; }
  bool filled(uint64_t end) override {
    (void)end;
    return true;
  }
  SEXP list() const { return list_.get(); }

 private:
  Preserved list_;
  uint64_t rows_;
};

// Rows in chunks of `chunk_size`, the last one shorter; each full chunk goes
// to `callback(columns, first_row)` at once, which returns FALSE
// to stop. Every chunk has vectors of its own.
class ChunkDestination final : public RowDestination {
 public:
  ChunkDestination(std::vector<OutputColumn>* columns, uint64_t rows, uint64_t chunk_size,
                   SEXP callback);
  SEXP column(size_t j) const override { return VECTOR_ELT(chunk_.get(), static_cast<R_xlen_t>(j)); }
  void set_column(size_t j, SEXP vector) override;
  uint64_t position(uint64_t row) const override { return row - start_; }
  uint64_t room(uint64_t row) const override { return start_ + size_ - row; }
  bool filled(uint64_t end) override;
  // Takes rows from the first again, for a reading begun again: the chunks
  // already handed over are filled again, and must read the same, but are
  // not handed over twice.
  void start_over();
  // Whether the callback asked to stop.
  bool stopped() const { return stopped_; }
  uint64_t chunks() const { return chunks_; }
  // Whether any chunk has gone to the callback, in this reading or before.
  bool handed_any() const { return chunks_ > 0 || handed_ > 0; }

 private:
  void start_chunk(uint64_t start);

  std::vector<OutputColumn>* columns_;
  uint64_t rows_;
  uint64_t chunk_size_;
  SEXP callback_;  // protected by the caller
  Preserved chunk_;
  uint64_t start_ = 0;
  uint64_t size_ = 0;
  uint64_t chunks_ = 0;
  uint64_t handed_ = 0;  // chunks handed over before the reading began again
  bool stopped_ = false;
};

}  // namespace quarnelo

#endif
