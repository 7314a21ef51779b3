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

enum class Target { integer, number, logical, date };

Target target_from_name(const std::string& name) {
  if (name == "integer") return Target::integer;
  if (name == "double") return Target::number;
  if (name == "logical") return Target::logical;
  if (name == "date") return Target::date;
  throw std::invalid_argument("unknown column type '" + name + "'");
}

}  // namespace

SEXP convert_text_column(SEXP text, SEXP type_arg, SEXP format_arg) {
  if (TYPEOF(text) != STRSXP) throw std::invalid_argument("the column must be text");
  const Target target = target_from_name(string_arg(type_arg, "type"));
  DateFormat format;
  if (target == Target::date) {
    std::string problem;
    if (!format.parse(string_arg(format_arg, "format"), &problem)) {
      throw std::invalid_argument("the date format is not valid: " + problem);
    }
  }
  const R_xlen_t n = XLENGTH(text);
  const DateFormat* date_format = &format;
  // How many values did not fit, and where the first few are.
  R_xlen_t failed = 0;
  std::vector<R_xlen_t> first_failures;
  // Reserved here: an r_call() body allocates nothing of C++'s.
  first_failures.reserve(static_cast<size_t>(EXAMPLES));
  R_xlen_t* failures = &failed;
  std::vector<R_xlen_t>* shown = &first_failures;
  NamedList result;
  result.add("values", r_call([text, target, n, date_format, failures, shown] {
    const SEXPTYPE kind = target == Target::integer ? INTSXP
                          : target == Target::logical ? LGLSXP
                                                      : REALSXP;
    SEXP values = Rf_allocVector(kind, n);
    for (R_xlen_t i = 0; i < n; i++) {
      const SEXP value = STRING_ELT(text, i);
      if (value == NA_STRING || LENGTH(value) == 0) {
        if (kind == REALSXP) {
          REAL(values)[i] = NA_REAL;
        } else {
          INTEGER(values)[i] = NA_INTEGER;
        }
        continue;
      }
      const char* chars = CHAR(value);
      const size_t size = static_cast<size_t>(LENGTH(value));
      bool fits = false;
      switch (target) {
        case Target::integer: {
          int32_t number = 0;
          fits = read_integer_text(chars, size, &number);
          INTEGER(values)[i] = fits ? number : NA_INTEGER;
          break;
        }
        case Target::logical: {
          int32_t flag = 0;
          fits = read_logical_text(chars, size, &flag);
          LOGICAL(values)[i] = fits ? flag : NA_LOGICAL;
          break;
        }
        case Target::number: {
          double number = 0;
          fits = read_double_text(chars, size, &number);
          REAL(values)[i] = fits ? number : NA_REAL;
          break;
        }
        case Target::date: {
          int64_t days = 0;
          fits = date_format->read(chars, size, &days);
          REAL(values)[i] = fits ? static_cast<double>(days) : NA_REAL;
          break;
        }
      }
      if (fits) continue;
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
