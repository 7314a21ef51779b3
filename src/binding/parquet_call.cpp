// qio_write_parquet: one table into a Parquet file in one pass, through the
// core's Parquet job (sinks/table_to_parquet.h), which the tool also runs.
#include <memory>
#include <string>
#include <vector>

#include "binding_calls.h"
#include "column_filler.h"
#include "outcome_list.h"
#include "r_guard.h"
#include "r_lists.h"
#include "sinks/parquet_dataset.h"
#include "sinks/table_to_parquet.h"
#include "table_format.h"

namespace quarnelo {
namespace {

// NA becomes an empty string instead of an error. For `conversions` that has a meaning:
// write_parquet() takes an empty entry as no conversion for that column.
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

// Compares with describe(), which parquet_result_list() also uses to send types out, so a type
// name that R received can be passed back in. A new ParquetType must be added to this list, or its
// name is refused.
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
  // The values that did not fit, one entry per example: the column (from
  // 1), the row (from 1), the text and the column's count.
  std::vector<double> columns, rows, counts;
  std::vector<std::string> values;
  // Flattens the problems kept per column. If the first column holds rows 4 and 9 with a count of
  // 12, this adds columns 1, 1, rows 5, 10 and counts 12, 12. The count is repeated for each
  // example and can exceed the number of examples; a column without examples adds nothing.
  for (size_t j = 0; j < result.problems.size(); j++) {
    const ColumnProblems& problems = result.problems[j];
    for (size_t k = 0; k < problems.rows.size(); k++) {
      columns.push_back(static_cast<double>(j + 1));
      rows.push_back(static_cast<double>(problems.rows[k] + 1));
      counts.push_back(static_cast<double>(problems.count));
      values.push_back(problems.values[k]);
    }
  }
  info.add("problem_columns", numbers_vector(columns));
  info.add("problem_rows", numbers_vector(rows));
  info.add("problem_counts", numbers_vector(counts));
  info.add("problem_values", strings_vector(values));
  return info.finish();
}

}  // namespace

// Checks and copies the column descriptions, builds one request from them and hands it to the
// core. The vectors describing columns are parallel, with element j of each belonging to output
// column j.
SEXP write_parquet(SEXP path_arg, SEXP output_arg, SEXP replace_arg, SEXP encoding_arg,
                   SEXP undo_arg, SEXP verify_arg, SEXP names_arg, SEXP names_cp850_arg,
                   SEXP types_arg, SEXP fields_arg, SEXP conversions_arg, SEXP formats_arg,
                   SEXP row_group_arg, SEXP source_name_arg, SEXP progress_arg) {
  const std::string path = string_arg(path_arg, "path");
  const std::string output = string_arg(output_arg, "output");
  const TextDecoding decoding = decoding_from_name(string_arg(encoding_arg, "encoding"));
  const std::vector<std::string> names = text_vector(names_arg, "names");
  const std::vector<std::string> names_cp850 = text_vector(names_cp850_arg, "names_cp850");
  const std::vector<std::string> type_names = text_vector(types_arg, "types");
  const std::vector<std::string> conversions = text_vector(conversions_arg, "conversions");
  const std::vector<std::string> formats = text_vector(formats_arg, "formats");
  // The type test comes first because INTEGER() below may only read an integer vector. All lengths
  // are held against `names`, as the loop indexes every vector by its position.
  if (TYPEOF(fields_arg) != INTSXP || static_cast<size_t>(XLENGTH(fields_arg)) != names.size() ||
      type_names.size() != names.size() || names_cp850.size() != names.size() ||
      conversions.size() != names.size() || formats.size() != names.size()) {
    throw RError{"one name, type, field and conversion is needed for each column"};
  }
  const double row_group = number_arg(row_group_arg, "row_group");
  // Written as a negation so that NaN is refused as well; `row_group < 1` would let it through to
  // the integer cast.
  if (!(row_group >= 1)) throw RError{"`row_group` must be at least 1"};

  ParquetRequest request;
  for (size_t j = 0; j < names.size(); j++) {
    ColumnSource source(type_from_name(type_names[j]), INTEGER(fields_arg)[j]);
    // Without a conversion, the column's entry in `formats` is ignored. With one, set() checks
    // both, and its own text becomes the R error before any output is started.
    if (!conversions[j].empty()) {
      std::string problem;
      if (!source.conversion.set(conversions[j], formats[j], &problem)) throw RError{problem};
      source.converted = true;
    }
    // `source` is moved from here, so it must not be used after this line.
    request.columns.push_back(ParquetColumn{names[j], names_cp850[j], std::move(source)});
  }
  request.automatic = decoding.automatic;
  request.encoding = decoding.encoding;
  request.require_utf8 = decoding.requires_utf8();
  // The fraction is dropped: 1000.9 gives groups of 1000 rows. The check above keeps the result at
  // 1 or more.
  request.row_group_rows = static_cast<uint64_t>(row_group);
  request.source_name = string_arg(source_name_arg, "source_name");
  JobOptions options;
  options.text_mode_repaired = flag_arg(undo_arg, "undo");
  options.verify = flag_arg(verify_arg, "verify");
  ParquetResult result;
  {
    // The ticker is declared before the watch, which points to it, so it is destroyed after it.
    // The block ends both before the interrupt check below, which may leave the function. For a
    // NULL progress the watch gets no ticker.
    ProgressTicker ticker(progress_arg);
    RWatch watch(progress_arg == R_NilValue ? nullptr : &ticker);
    result = write_parquet_table(path, output, flag_arg(replace_arg, "replace"), request, options,
                                 &watch);
  }
  // The interrupt that stopped the job reaches R here, once its output is gone.
  if (result.outcome.kind == OutcomeKind::interrupted) check_interrupt();
  return parquet_result_list(result);
}

namespace {

// A dataset's request and plan, held by R between the calls of one
// dbc2parquet(dataset = TRUE) (forked workers hold copies).
struct HeldDataset {
  // Kept beside the plan because write_dataset_file() needs both for every file, long after the
  // planning call has returned.
  DatasetRequest request;
  DatasetPlan plan;
};

// Finalizer run by R. Clearing the pointer after the delete makes held_dataset() refuse it instead
// of handing out freed memory.
void release_dataset(SEXP pointer) {
  delete static_cast<HeldDataset*>(R_ExternalPtrAddr(pointer));
  R_ClearExternalPtr(pointer);
}

// Returns a borrowed pointer; R's external pointer remains the owner. The address is null after
// release_dataset(), and also when R restored the object from a saved session, since external
// pointers do not survive saving.
HeldDataset* held_dataset(SEXP pointer) {
  if (TYPEOF(pointer) != EXTPTRSXP || R_ExternalPtrAddr(pointer) == nullptr) {
    throw RError{"the dataset's plan is gone"};
  }
  return static_cast<HeldDataset*>(R_ExternalPtrAddr(pointer));
}

}  // namespace

SEXP plan_parquet_dataset(SEXP inputs_arg, SEXP folder_arg, SEXP columns_arg, SEXP keys_chosen_arg,
                          SEXP keys_arg, SEXP encoding_arg, SEXP text_arg, SEXP row_group_arg,
                          SEXP verify_arg, SEXP replace_arg) {
  // The unique_ptr frees the request and plan if an argument check or the planning throws before R
  // takes over.
  auto held = std::make_unique<HeldDataset>();
  // A reference, so the fields are filled in place and the request stays with the plan. All of
  // them must be set before plan_dataset() reads it.
  DatasetRequest& request = held->request;
  request.columns.inputs = text_vector(inputs_arg, "inputs");
  request.columns.columns = text_vector(columns_arg, "columns");
  const TextDecoding decoding = decoding_from_name(string_arg(encoding_arg, "encoding"));
  request.columns.automatic = decoding.automatic;
  request.columns.encoding = decoding.encoding;
  request.columns.require_utf8 = decoding.requires_utf8();
  request.columns.text = flag_arg(text_arg, "text");
  request.folder = string_arg(folder_arg, "folder");
  request.keys_chosen = flag_arg(keys_chosen_arg, "keys_chosen");
  request.keys = text_vector(keys_arg, "keys");
  const double row_group = number_arg(row_group_arg, "row_group");
  if (!(row_group >= 1)) throw RError{"`row_group` must be at least 1"};
  request.row_group_rows = static_cast<uint64_t>(row_group);
  request.verify = flag_arg(verify_arg, "verify");
  request.replace = flag_arg(replace_arg, "replace");
  held->plan = plan_dataset(request);
  NamedList list;
  // A problem does not stop the call: the plan is handed over all the same, and the caller has to
  // look at this entry.
  list.add_string("problem", held->plan.problem);
  list.add("outputs", strings_vector(held->plan.outputs));
  list.add("warnings", strings_vector(held->plan.columns.warnings));
  // Ownership leaves the unique_ptr here and passes to the external pointer, whose finalizer
  // deletes the object.
  HeldDataset* raw = held.release();
  list.add("plan", r_call([raw] {
    SEXP pointer = PROTECT(R_MakeExternalPtr(raw, R_NilValue, R_NilValue));
    // TRUE asks R to run the finalizer at the end of the session too, not just at garbage
    // collection.
    R_RegisterCFinalizerEx(pointer, release_dataset, TRUE);
    UNPROTECT(1);
    return pointer;
  }));
  return list.finish();
}

// Writes one file of the plan per call, so R decides the order and can spread the indexes over
// forked workers.
SEXP write_parquet_dataset_file(SEXP plan_arg, SEXP index_arg, SEXP progress_arg) {
  HeldDataset* held = held_dataset(plan_arg);
  const double index = number_arg(index_arg, "index");
  // The index counts from 0, unlike the columns and rows in the result, which count from 1. With
  // three outputs, 0, 1 and 2 are valid and 3 is refused; NaN fails the comparison and is refused
  // too.
  if (!(index >= 0 && index < static_cast<double>(held->plan.outputs.size()))) {
    throw RError{"no such input in the dataset"};
  }
  DatasetFileResult file;
  {
    ProgressTicker ticker(progress_arg);
    RWatch watch(progress_arg == R_NilValue ? nullptr : &ticker);
    file = write_dataset_file(held->plan, held->request, static_cast<size_t>(index), &watch);
  }
  if (file.result.outcome.kind == OutcomeKind::interrupted) check_interrupt();
  // The finished list must be protected, because the copy below allocates while still reading from
  // it.
  SEXP list = PROTECT(parquet_result_list(file.result));
  const bool skipped = file.skipped;
  SEXP named = r_call([list, skipped] {
    const R_xlen_t n = XLENGTH(list);
    // An R list has a fixed length, so adding `skipped` means copying n elements and their names
    // into vectors of n + 1. The elements themselves are shared, not duplicated.
    SEXP longer = PROTECT(Rf_allocVector(VECSXP, n + 1));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, n + 1));
    SEXP old = Rf_getAttrib(list, R_NamesSymbol);
    for (R_xlen_t i = 0; i < n; i++) {
      SET_VECTOR_ELT(longer, i, VECTOR_ELT(list, i));
      SET_STRING_ELT(names, i, STRING_ELT(old, i));
    }
    // The new logical is stored at once in the protected list, so it needs no protection of its
    // own.
    SET_VECTOR_ELT(longer, n, Rf_ScalarLogical(skipped));
    SET_STRING_ELT(names, n, Rf_mkChar("skipped"));
    Rf_setAttrib(longer, R_NamesSymbol, names);
    UNPROTECT(2);
    return longer;
  });
  UNPROTECT(1);
  return named;
}

// Changes the held plan in place, so files written afterwards through the same pointer use the
// result. A worker forked earlier has its own copy of the plan, which this call does not reach.
SEXP widen_parquet_dataset(SEXP plan_arg, SEXP types_arg) {
  HeldDataset* held = held_dataset(plan_arg);
  std::vector<ParquetType> types;
  // All names are turned into types before the plan is touched, so an unknown name raises an error
  // and leaves the plan as it was.
  for (const std::string& name : text_vector(types_arg, "types")) types.push_back(type_from_name(name));
  const bool widened = widen_schema(&held->plan, types);
  return r_call([widened] { return Rf_ScalarLogical(widened); });
}

}  // namespace quarnelo
