// qio_splice_parquet(parts, output): Parquet files written in parts joined
// into one (parquet/parquet_splice.h).
#include <string>
#include <vector>

#include "binding_calls.h"
#include "parquet/parquet_splice.h"
#include "r_guard.h"
#include "r_lists.h"

namespace quarnelo {

SEXP splice_parquet_parts(SEXP parts_arg, SEXP output_arg) {
  if (TYPEOF(parts_arg) != STRSXP) throw RError{"`parts` must be paths"};
  std::vector<std::string> parts;
  for (R_xlen_t i = 0; i < XLENGTH(parts_arg); i++) parts.emplace_back(CHAR(STRING_ELT(parts_arg, i)));
  const std::string output = string_arg(output_arg, "output");
  std::string problem;
  const SpliceResult result = splice_parquet(parts, output, &problem);
  NamedList answer;
  answer.add_flag("ok", result == SpliceResult::ok);
  answer.add_flag("write_failed", result == SpliceResult::write_failed);
  answer.add_string("problem", problem);
  return answer.finish();
}

}  // namespace quarnelo
