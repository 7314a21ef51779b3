// Text columns converted into the types that col_types asks for, in C++:
// each value read by values/typed_values.h, those that are no such value
// made missing and counted, with the first few kept to show the user.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding_calls.h"
#include "r_lists.h"
#include "values/typed_values.h"

namespace quarnelo {

namespace {

// How many values that do not fit are shown.
constexpr R_xlen_t EXAMPLES = 5;

}  // namespace

SEXP convert_text_column(SEXP text, SEXP type_arg, SEXP format_arg) {
  if (TYPEOF(text) != STRSXP) throw std::invalid_argument("the column must be text");
  TextConversion conversion;
  std::string problem;
  const std::string type = string_arg(type_arg, "type");
  if (!conversion.set(type, type == "date" ? string_arg(format_arg, "format") : std::string(),
                      &problem)) {
    throw std::invalid_argument(problem);
  }
  const R_xlen_t n = XLENGTH(text);
  const TextConversion* rules = &conversion;
  // How many values did not fit, and where the first few are.
  R_xlen_t failed = 0;
  std::vector<R_xlen_t> first_failures;
  // Reserved here: an r_call() body allocates nothing of C++'s.
  first_failures.reserve(static_cast<size_t>(EXAMPLES));
  R_xlen_t* failures = &failed;
  std::vector<R_xlen_t>* shown = &first_failures;
  NamedList result;
  result.add("values", r_call([text, rules, n, failures, shown] {
    const TextConversion::Target target = rules->target();
    const SEXPTYPE kind = target == TextConversion::Target::integer   ? INTSXP
                          : target == TextConversion::Target::logical ? LGLSXP
                                                                      : REALSXP;
    SEXP values = Rf_allocVector(kind, n);
    for (R_xlen_t i = 0; i < n; i++) {
      const SEXP value = STRING_ELT(text, i);
      double converted = 0;
      const bool empty = value == NA_STRING || LENGTH(value) == 0;
      const bool fits =
          !empty && rules->read(CHAR(value), static_cast<size_t>(LENGTH(value)), &converted);
      if (kind == REALSXP) {
        REAL(values)[i] = fits ? converted : NA_REAL;
      } else {
        INTEGER(values)[i] = fits ? static_cast<int>(converted) : NA_INTEGER;
      }
      if (fits || empty) continue;
      ++*failures;
      if (static_cast<R_xlen_t>(shown->size()) < EXAMPLES) shown->push_back(i);
    }
    return values;
  }));
  result.add("rows", r_call([shown] {
    SEXP rows = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(shown->size()));
    for (size_t k = 0; k < shown->size(); k++) REAL(rows)[k] = static_cast<double>((*shown)[k] + 1);
    return rows;
  }));
  result.add("examples", r_call([text, shown] {
    SEXP examples = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(shown->size())));
    for (size_t k = 0; k < shown->size(); k++) {
      SET_STRING_ELT(examples, static_cast<R_xlen_t>(k), STRING_ELT(text, (*shown)[k]));
    }
    UNPROTECT(1);
    return examples;
  }));
  result.add_number("problems", static_cast<double>(failed));
  return result.finish();
}

}  // namespace quarnelo
