// dbc decompress: .dbc files into .dbf files.
#include "command_line.h"
#include "console.h"
#include "commands.h"
#include "file_jobs.h"
#include "help_request.h"
#include "job_pool.h"
#include "output_plan.h"
#include "sinks/table_copy_sink.h"
#include "table/table_source.h"

namespace quarnelo::tool {

namespace {

const char* const HELP =
    "Usage: dbc decompress FILE... [-o OUT | -d DIR] [-f] [-j N]\n"
    "\n"
    "Decompresses .dbc files into .dbf files, the dBase tables that any DBF reader\n"
    "opens. FILE.dbc gives FILE.dbf beside it, unless -o or -d says otherwise.\n"
    "A FILE of - is standard input, written to standard output unless -o names a\n"
    "file.\n"
    "\n"
    "  -o, --output OUT  write the table of the one FILE to OUT; - is standard output\n"
    "  -d, --dir DIR     write the tables into the folder DIR\n"
    "  -f, --force       replace outputs that exist\n"
    "  -j, --jobs N      convert N files at a time (default 1)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Each table is checked against the CRC-32 stored in its file (a stored 0 means\n"
    "none) and against the size its header declares. An output is written beside\n"
    "its name and put in place only once complete and checked, so that a failure\n"
    "leaves no partial file (on standard output, the exit status tells). An output\n"
    "that is one of the inputs is refused. A file damaged by a download in text\n"
    "mode is repaired when its CRC-32 confirms the repair, with a warning. A plain\n"
    "DBF table under a .dbc name is copied as it is, with a warning.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when some failed (each is\n"
    "named on standard error; the others are converted), 2 for bad usage, 130\n"
    "when interrupted.\n";

const std::vector<Option> OPTIONS = {
    {"output", 'o', true}, {"dir", 'd', true}, {"force", 'f', false}, {"jobs", 'j', true}};

}  // namespace

// Bad usage ends the run before any job starts: the parser runs first, then the check for a FILE,
// then the planning of outputs. The jobs themselves go to run_file_jobs(), which gives back the
// exit status.
int run_decompress(const Arguments& arguments) {
  // Asked before the arguments are parsed, since OPTIONS has no entry for help and a call with
  // only --help has no FILE.
  if (asks_for_help(arguments)) return show_help(HELP);
  const CommandLine line(arguments, OPTIONS);
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("decompress needs at least one FILE (see dbc decompress --help)");
  const bool replace = line.has("force");
  const size_t threads = line.count("jobs", 1, 1);
  // run_file_jobs() pairs inputs[i] with outputs[i], so this list must keep the order and the
  // length of `inputs`.
  const std::vector<std::string> outputs =
      plan_outputs(inputs, line.value("output"), line.value("dir"), ".dbf");
  // The fourth member, `readings`, keeps its default of 1: the progress total counts the bytes of
  // each input once.
  const FileBatch batch{"decompressing", threads, replace};
  // Up to `threads` calls of this function can run at once. It captures `replace` by value, and
  // its target, options and outcome are local to the call, so jobs share no state here.
  return run_file_jobs(inputs, outputs, batch, [replace](const FileJob& job, JobReport* report) {
    // Lives to the end of the job, because the message below still asks it for the name to show.
    TableCopyOutput target(job.output, replace);
    JobOptions options;
    options.plain_action = "copied";
    const JobOutcome outcome = run_table_job(job.input, options, &target, job.watch);
    tell_outcome(outcome, job.name, target.shown(), report);
  });
}

}  // namespace quarnelo::tool
