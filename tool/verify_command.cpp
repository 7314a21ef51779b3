// dbc verify: decodes files, checks their stored CRC-32 and their record
// count, and says of each whether it is sound.
#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "file_sizes.h"
#include "help_request.h"
#include "interrupt.h"
#include "job_pool.h"
#include "progress_meter.h"
#include "job_watch.h"
#include "table/table_job.h"
#include "table/table_source.h"

namespace quarnelo::tool {

namespace {

const char* const HELP =
    "Usage: dbc verify FILE... [-j N]\n"
    "\n"
    "Decodes each .dbc file (or plain .dbf table) without writing anything,\n"
    "checks the table against the CRC-32 stored in the file and the records\n"
    "against the count its header declares, and prints one line per file:\n"
    "\"FILE: ok, N records\", or \"FILE: \" and what is wrong with it. A FILE of -\n"
    "is standard input.\n"
    "\n"
    "  -j, --jobs N  verify N files at a time (default 1)\n"
    "  -h, --help    show this help\n"
    "\n"
    "A file damaged by a download in text mode whose table matches its CRC-32\n"
    "once the damage is undone is ok, as the other commands read it, with a\n"
    "warning on standard error.\n"
    "\n"
    "Exit status: 0 when every file is ok, 1 when some is not, 2 for bad usage,\n"
    "130 when interrupted.\n";

const std::vector<Option> OPTIONS = {{"jobs", 'j', true}};

// Builds the part of the line after the file name, such as "ok, 120 records". The order of the
// cases matters: a plain DBF table has no CRC-32 either, so it is told apart before the general
// case of a missing one.
std::string sound_line(const JobOutcome& job) {
  const TableOutcome& outcome = job.table;
  std::string line = "ok, " + std::to_string(outcome.header.records) + " records";
  if (job.repaired()) {
    line += ", once the damage of a download in text mode is undone";
  } else if (outcome.format == TableFormat::dbf) {
    line += " (a plain DBF table, which stores no CRC-32)";
  } else if (!outcome.crc_checked) {
    line += " (it stores no CRC-32 to check the table against)";
  }
  return line;
}

}  // namespace

int run_verify(const Arguments& arguments) {
  if (asks_for_help(arguments)) return show_help(HELP);
  const CommandLine line(arguments, OPTIONS);
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("verify needs at least one FILE (see dbc verify --help)");
  const size_t threads = line.count("jobs", 1, 1);
  size_t stdin_count = 0;
  // Each comparison adds 0 or 1, so "-", "a.dbc", "-" gives 2 and is refused: the first job to
  // read standard input would leave nothing for the second.
  for (const std::string& input : inputs) stdin_count += input == STANDARD_STREAM;
  if (stdin_count > 1) throw UsageError("standard input can be named only once");

  // Sizes and names are looked up by the same index as the inputs, so the three lists have to keep
  // the same order.
  const std::vector<uint64_t> sizes = file_sizes(inputs);
  const std::vector<std::string> names = shown_names(inputs);
  ProgressMeter meter("verifying", total_size(sizes), inputs.size(), threads, true);

  // Verifies input i, reporting progress in the given slot of the meter. With more than one thread
  // these calls can overlap, so a call only reads the shared lists and keeps its report, target
  // and watch to itself. The captures are references to locals of run_verify, which stay alive
  // until run_jobs returns.
  const auto verify = [&](size_t i, size_t slot) {
    JobReport report;
    if (interrupted()) return report;
    const InputKind kind = examine_input(inputs[i]);
    if (!kind.problem.empty()) {
      report.fail(names[i] + ": " + kind.problem);
      return report;
    }
    DiscardSink target;
    ToolWatch watch(&meter, slot);
    const JobOutcome outcome = run_table_job(inputs[i], JobOptions{}, &target, &watch);
    // Done before the outcome is looked at, so that a damaged file which stopped decoding early is
    // still closed off in the meter. An unknown size counts as 0 here.
    meter.finish_file(slot, sizes[i] != UNKNOWN_SIZE ? sizes[i] : 0);
    // An interrupted decode says nothing about the file, so it gets no verdict line, neither ok
    // nor failed.
    if (interrupted() || outcome.kind == OutcomeKind::interrupted) return report;
    if (!outcome.succeeded()) {
      // The verdict goes to standard output, with the others.
      report.say(failure_line(outcome, names[i], names[i]));
      report.fail_quietly();
      return report;
    }
    for (const JobWarning& warning : outcome.warnings) {
      // Only a repair is worth a warning here; warnings of other kinds are dropped.
      if (warning.kind == WarningKind::repaired) report.warn(warning_line(warning, names[i]));
    }
    report.say(names[i] + ": " + sound_line(outcome));
    return report;
  };
  const bool failed = run_jobs(inputs.size(), threads, verify, names);
  // Tested before the failures, so an interrupted run ends with the interrupt's status even when
  // some file had already failed.
  if (interrupted()) return report_interrupt();
  return failed ? EXIT_SOME_FAILED : EXIT_ALL_GOOD;
}

}  // namespace quarnelo::tool
