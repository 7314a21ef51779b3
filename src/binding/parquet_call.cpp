// qio_write_parquet: one table into a Parquet file in one pass, through the
// core's Parquet job (sinks/table_to_parquet.h), which the tool also runs.
#include <string>
#include <vector>

#include "binding_calls.h"
#include "outcome_list.h"
#include "r_guard.h"
#include "r_lists.h"
#include "r_watch.h"
#include "sinks/table_to_parquet.h"
#include "table_format.h"

namespace quarnelo {
namespace {

std::vector<std::string> text_vector(SEXP value, const char* name) {
  if (TYPEOF(value) != STRSXP) throw RError{std::string("`") + name + "` must be text"};
  std::vector<std::string> out;
  for (R_xlen_t i = 0; i < XLENGTH(value); i++) {
    SEXP element = STRING_ELT(value, i);
    out.emplace_back(element == NA_STRING ? "" : CHAR(element));
  }
  return out;
}

}  // namespace

ParquetType type_from_name(const std::string& name) {
  for (const ParquetType type : {ParquetType::int32, ParquetType::int64, ParquetType::float64,
                                 ParquetType::date, ParquetType::boolean, ParquetType::text}) {
    if (name == describe(type)) return type;
  }
  throw RError{"unknown Parquet type " + name};
}

namespace {

SEXP parquet_result_list(const ParquetResult& result) {
  NamedList info;
  add_job_outcome(result.outcome, &info);
  info.add_string("encoding", encoding_name(result.encoding));
  info.add_number("records_read", static_cast<double>(result.records));
  info.add_raw("bad_text", result.bad_text);
  std::vector<std::string> types;
  for (const ParquetType type : result.types) types.emplace_back(describe(type));
  info.add("types", strings_vector(types));
  return info.finish();
}

}  // namespace

SEXP write_parquet(SEXP path_arg, SEXP output_arg, SEXP replace_arg, SEXP encoding_arg,
                   SEXP undo_arg, SEXP verify_arg, SEXP names_arg, SEXP names_cp850_arg,
                   SEXP types_arg, SEXP fields_arg, SEXP row_group_arg, SEXP source_name_arg,
                   SEXP progress_arg) {
  const std::string path = string_arg(path_arg, "path");
  const std::string output = string_arg(output_arg, "output");
  const TextDecoding decoding = decoding_from_name(string_arg(encoding_arg, "encoding"));
  const std::vector<std::string> names = text_vector(names_arg, "names");
  const std::vector<std::string> names_cp850 = text_vector(names_cp850_arg, "names_cp850");
  const std::vector<std::string> type_names = text_vector(types_arg, "types");
  if (TYPEOF(fields_arg) != INTSXP || static_cast<size_t>(XLENGTH(fields_arg)) != names.size() ||
      type_names.size() != names.size() || names_cp850.size() != names.size()) {
    throw RError{"one name, type and field is needed for each column"};
  }
  const double row_group = number_arg(row_group_arg, "row_group");
  if (!(row_group >= 1)) throw RError{"`row_group` must be at least 1"};

  ParquetRequest request;
  for (size_t j = 0; j < names.size(); j++) {
    request.columns.push_back(ParquetColumn{
        names[j], names_cp850[j], ColumnSource{type_from_name(type_names[j]), INTEGER(fields_arg)[j], false, std::string()}});
  }
  request.automatic = decoding.automatic;
  request.encoding = decoding.encoding;
  request.require_utf8 = !decoding.automatic && decoding.encoding == TextEncoding::utf8;
  request.row_group_rows = static_cast<uint64_t>(row_group);
  request.source_name = string_arg(source_name_arg, "source_name");
  JobOptions options;
  options.undo = flag_arg(undo_arg, "undo");
  options.verify = flag_arg(verify_arg, "verify");
  ParquetResult result;
  {
    RWatch watch(progress_arg);
    result = write_parquet_table(path, output, flag_arg(replace_arg, "replace"), request, options,
                                 &watch);
  }
  // The interrupt that stopped the job reaches R here, once its output is gone.
  if (result.outcome.kind == OutcomeKind::interrupted) check_interrupt();
  return parquet_result_list(result);
}

}  // namespace quarnelo
