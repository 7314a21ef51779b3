/*
 * Collects named R values one at a time and turns them into an R list. The typed adders make a
 * value inside r_call() and pass it to add(), which preserves it and records it in entries_.
 * finish() copies the entries into a list, and the destructor releases both the values and the
 * list.
 */
#include "r_lists.h"

namespace quarnelo {

NamedList::~NamedList() {
  for (auto& entry : entries_) R_ReleaseObject(entry.second);
  if (list_ != R_NilValue) R_ReleaseObject(list_);
}

void NamedList::add(const char* name, SEXP value) {
  r_call([value] {
    R_PreserveObject(value);
    return R_NilValue;
  });
  // Recorded only once preserved, so that the destructor does not release a value whose preserving
  // jumped.
  entries_.emplace_back(name, value);
}

void NamedList::add_string(const char* name, const std::string& value) {
  add(name, make_string(value));
}

void NamedList::add_number(const char* name, double value) {
  add(name, r_call([value] { return Rf_ScalarReal(value); }));
}

void NamedList::add_integer(const char* name, int value) {
  add(name, r_call([value] { return Rf_ScalarInteger(value); }));
}

void NamedList::add_flag(const char* name, bool value) {
  add(name, r_call([value] { return Rf_ScalarLogical(value ? 1 : 0); }));
}

void NamedList::add_raw(const char* name, const std::string& bytes) {
  const char* data = bytes.data();
  const R_xlen_t size = static_cast<R_xlen_t>(bytes.size());
  add(name, r_call([data, size] {
    SEXP raw = Rf_allocVector(RAWSXP, size);
    for (R_xlen_t i = 0; i < size; i++) RAW(raw)[i] = static_cast<Rbyte>(data[i]);
    return raw;
  }));
}

SEXP NamedList::finish() {
  const auto* entries = &entries_;
  SEXP list = r_call([entries] {
    const R_xlen_t n = static_cast<R_xlen_t>(entries->size());
    SEXP list = PROTECT(Rf_allocVector(VECSXP, n));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
    for (R_xlen_t i = 0; i < n; i++) {
      SET_VECTOR_ELT(list, i, (*entries)[static_cast<size_t>(i)].second);
      // Rf_mkChar may allocate on each pass, hence the protection of list and names throughout the
      // loop.
      SET_STRING_ELT(names, i, Rf_mkChar((*entries)[static_cast<size_t>(i)].first.c_str()));
    }
    Rf_setAttrib(list, R_NamesSymbol, names);
    UNPROTECT(2);
    return list;
  });
  // The list comes back unprotected, so it is preserved before anything else allocates.
  r_call([list] {
    R_PreserveObject(list);
    return R_NilValue;
  });
  list_ = list;
  return list;
}

}  // namespace quarnelo
