// The table job for R: dbc2dbf(), dbf2dbc(), dbc_repair() and the checks of
// outputs, each one call into the core. What becomes of a file is decided there; R turns
// the outcome's kind into a condition class (R/conditions.R).
#include <memory>
#include <string>
#include <vector>

#include "binding_calls.h"
#include "column_filler.h"
#include "files/output_paths.h"
#include "outcome_list.h"
#include "r_guard.h"
#include "r_lists.h"
#include "sinks/dbc_compression.h"
#include "sinks/output_stream.h"
#include "sinks/repair_job.h"
#include "sinks/table_copy_sink.h"
#include "table/table_job.h"

namespace quarnelo {
namespace {

std::vector<std::string> strings_of(SEXP value, const char* name) {
  if (TYPEOF(value) != STRSXP) throw RError{std::string("`") + name + "` must be text"};
  std::vector<std::string> strings;
  for (R_xlen_t i = 0; i < XLENGTH(value); i++) {
    SEXP element = STRING_ELT(value, i);
    if (element == NA_STRING) throw RError{std::string("`") + name + "` holds NA"};
    strings.emplace_back(CHAR(element));
  }
  return strings;
}

SEXP finish_job(const JobOutcome& outcome) {
  // The interrupt that stopped the job reaches R here, once every output of
  // the job is gone.
  if (outcome.kind == OutcomeKind::interrupted) check_interrupt();
  NamedList list;
  add_job_outcome(outcome, &list);
  return list.finish();
}

// Runs a job, `run(watch)`, with progress reported to the R function
// `progress` (or none for NULL), and returns its outcome for R: every output
// of the job is gone or published before an interrupt reaches R.
template <typename Run>
SEXP run_watched(SEXP progress, Run&& run) {
  JobOutcome outcome;
  {
    ProgressTicker ticker(progress);
    RWatch watch(progress == R_NilValue ? nullptr : &ticker);
    outcome = run(&watch);
  }
  return finish_job(outcome);
}

}  // namespace

SEXP convert_table(SEXP input_arg, SEXP output_arg, SEXP verify_arg, SEXP replace_arg,
                   SEXP progress_arg) {
  const std::string input = string_arg(input_arg, "input");
  const std::string output = string_arg(output_arg, "output");
  JobOptions options;
  options.verify = flag_arg(verify_arg, "verify");
  const bool replace = flag_arg(replace_arg, "replace");
  return run_watched(progress_arg, [&](JobWatch* watch) {
    return run_copy_job(input, output, replace, options, watch);
  });
}

SEXP verify_table(SEXP input_arg, SEXP verify_arg, SEXP progress_arg) {
  const std::string input = string_arg(input_arg, "input");
  JobOptions options;
  options.verify = flag_arg(verify_arg, "verify");
  return run_watched(progress_arg, [&](JobWatch* watch) {
    DiscardSink sink;
    return run_table_job(input, options, &sink, watch);
  });
}

SEXP compress_table(SEXP input_arg, SEXP output_arg, SEXP best_arg, SEXP replace_arg) {
  const std::string input = string_arg(input_arg, "input");
  const std::string output = string_arg(output_arg, "output");
  const bool best = flag_arg(best_arg, "best");
  const bool replace = flag_arg(replace_arg, "replace");
  // No progress: the .dbc writer is C, and a progress function could jump.
  return run_watched(R_NilValue, [&](JobWatch* watch) {
    return run_compress_job(input, output, best, replace, watch);
  });
}

SEXP repair_table(SEXP input_arg, SEXP output_arg, SEXP verify_arg, SEXP replace_arg,
                  SEXP progress_arg) {
  const std::string input = string_arg(input_arg, "input");
  const std::string output = string_arg(output_arg, "output");
  RepairOptions options;
  options.verify = flag_arg(verify_arg, "verify");
  options.replace = flag_arg(replace_arg, "replace");
  return run_watched(progress_arg, [&](JobWatch* watch) {
    return run_repair_job(input, output, options, watch);
  });
}

SEXP check_output_paths(SEXP inputs_arg, SEXP outputs_arg, SEXP replace_arg) {
  const std::vector<std::string> inputs = strings_of(inputs_arg, "inputs");
  const std::vector<std::string> outputs = strings_of(outputs_arg, "outputs");
  const std::vector<OutputCheck> checks =
      check_outputs(inputs, outputs, flag_arg(replace_arg, "replace"));
  std::vector<std::string> texts;
  for (size_t i = 0; i < checks.size(); i++) {
    texts.push_back(describe(checks[i], inputs, outputs, i, "use overwrite = TRUE to replace it"));
  }
  const std::vector<std::string>* words = &texts;
  return r_call([words] {
    SEXP problems = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(words->size())));
    for (size_t i = 0; i < words->size(); i++) {
      SET_STRING_ELT(problems, static_cast<R_xlen_t>(i),
                     Rf_mkCharCE((*words)[i].c_str(), CE_NATIVE));
    }
    UNPROTECT(1);
    return problems;
  });
}

}  // namespace quarnelo
