/*
 * Runs one job per input and turns the results into an exit status. Problems with outputs, sizes
 * and shown names are worked out for all inputs first, in lists that share the index of the
 * inputs; each job then looks up its own entries.
 */
#include "file_jobs.h"

#include "exit_status.h"
#include "file_sizes.h"
#include "interrupt.h"
#include "output_plan.h"
#include "progress_meter.h"
#include "table/table_source.h"

namespace quarnelo::tool {

int run_file_jobs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                  const FileBatch& batch, const FileWork& work) {
  const std::vector<std::string> problems = output_problems(inputs, outputs, batch.replace);
  const std::vector<uint64_t> sizes = file_sizes(inputs);
  const std::vector<std::string> names = shown_names(inputs);
  const uint64_t total = total_size(sizes);
  // UNKNOWN_SIZE is a mark, not a number, so it is passed on unmultiplied. Two readings of 300
  // bytes in all give a total of 600.
  ProgressMeter meter(batch.verb, total == UNKNOWN_SIZE ? total : batch.readings * total,
                      inputs.size(), batch.threads, true);
  const auto job = [&](size_t i, size_t slot) {
    JobReport report;
    // Jobs that start after an interrupt return an empty report, without touching their files.
    if (interrupted()) return report;
    const std::string refusal = refusal_before_job(inputs[i], names[i], outputs[i], problems[i]);
    if (!refusal.empty()) {
      report.fail(refusal);
      return report;
    }
    ToolWatch watch(&meter, slot);
    work(FileJob{i, inputs[i], names[i], outputs[i], &watch}, &report);
    meter.finish_file(slot, sizes[i] != UNKNOWN_SIZE ? batch.readings * sizes[i] : 0);
    return report;
  };
  const bool failed = run_jobs(inputs.size(), batch.threads, job, names);
  if (interrupted()) return report_interrupt();
  return failed ? EXIT_SOME_FAILED : EXIT_ALL_GOOD;
}

void tell_outcome(const JobOutcome& outcome, const std::string& name, const std::string& output,
                  JobReport* report) {
  // A job stopped halfway may look failed; the run reports the interrupt itself.
  if (interrupted() || outcome.kind == OutcomeKind::interrupted) return;
  if (!outcome.succeeded()) {
    report->fail(failure_line(outcome, name, output));
    return;
  }
  for (const JobWarning& warning : outcome.warnings) report->warn(warning_line(warning, name));
}

}  // namespace quarnelo::tool
