// dbc repair: .dbc files damaged by a download in text mode, given back as
// published, through the core's repair (sinks/repair_job.h), which R's
// dbc_repair() makes too.
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "file_jobs.h"
#include "files/output_paths.h"
#include "help_request.h"
#include "job_pool.h"
#include "output_plan.h"
#include "sinks/repair_job.h"
#include "table/table_source.h"

namespace quarnelo::tool {

namespace {

// The default of one job is set by line.count() in run_repair(), and the exclusion of standard
// input by a check there; this text has to follow both.
const char* const HELP =
    "Usage: dbc repair FILE... [-o OUT | -d DIR] [-f] [-j N] [--no-verify]\n"
    "\n"
    "Repairs .dbc files damaged by a download in text mode: download.file()\n"
    "without mode = \"wb\" on Windows, and some other tools, write every line feed\n"
    "byte (0x0A) as a carriage return and a line feed (0x0D 0x0A). The carriage\n"
    "return before every line feed is dropped, and the result is kept only when\n"
    "its table matches the CRC-32 stored in the file. FILE.dbc gives\n"
    "FILE-repaired.dbc beside it, unless -o or -d says otherwise.\n"
    "\n"
    "  -o, --output OUT  write the repaired file of the one FILE to OUT\n"
    "  -d, --dir DIR     write the repaired files into the folder DIR\n"
    "  -f, --force       replace outputs that exist\n"
    "  -j, --jobs N      repair N files at a time (default 1)\n"
    "      --no-verify   keep a repair that no CRC-32 can confirm (a file that\n"
    "                    stores 0), at your own risk\n"
    "  -h, --help        show this help\n"
    "\n"
    "A file that does not show the mark of that damage (at least one line feed,\n"
    "and every one after a carriage return) is not changed, and is a failure. An\n"
    "output is written beside its name and put in place only once complete and\n"
    "checked.\n"
    "\n"
    "Exit status: 0 when every file was repaired, 1 when some was not (each is\n"
    "named on standard error), 2 for bad usage, 130 when interrupted.\n";

// Only --no-verify lacks a letter, so turning the check off has to be spelled out.
const std::vector<Option> OPTIONS = {{"output", 'o', true},
                                     {"dir", 'd', true},
                                     {"force", 'f', false},
                                     {"jobs", 'j', true},
                                     {"no-verify", 0, false}};

}  // namespace

// Checks the inputs, settles one output name for each in the same order, and hands both lists to
// run_file_jobs(). Names that stand for the standard streams are refused on either side before the
// first job starts, so bad usage leaves no file written.
int run_repair(const Arguments& arguments) {
  if (asks_for_help(arguments)) return show_help(HELP);
  const CommandLine line(arguments, OPTIONS);
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("repair needs at least one FILE (see dbc repair --help)");
  for (const std::string& input : inputs) {
    if (input == STANDARD_STREAM) {
      throw UsageError("a repair reads its file twice, so it cannot read standard input");
    }
  }
  RepairOptions request;
  request.replace = line.has("force");
  // The option is a negative, so its absence is what turns the check on.
  request.verify = !line.has("no-verify");
  const size_t threads = line.count("jobs", 1, 1);
  std::vector<std::string> outputs;
  // With neither option the name comes from repaired_name(), which sets the output apart from its
  // input. The ".dbc" ending used in the other branch would, beside the input, give the input's
  // own name.
  if (line.value("output") == nullptr && line.value("dir") == nullptr) {
    for (const std::string& input : inputs) outputs.push_back(repaired_name(input));
  } else {
    outputs = plan_outputs(inputs, line.value("output"), line.value("dir"), ".dbc");
  }
  for (const std::string& output : outputs) {
    if (output == STANDARD_STREAM) throw UsageError("a repaired file cannot go to standard output");
  }
  // The same replace setting goes to the batch and, inside the request, to each job, so the two
  // cannot disagree.
  const FileBatch batch{"repairing", threads, request.replace};
  // All jobs share the one request by reference and only read it. It outlives them, being a local
  // of this function, which waits for run_file_jobs() to return. What became of each file goes
  // into that job's own report through tell_outcome().
  return run_file_jobs(inputs, outputs, batch, [&request](const FileJob& job, JobReport* report) {
    tell_outcome(run_repair_job(job.input, job.output, request, job.watch), job.name, job.output,
                 report);
  });
}

}  // namespace quarnelo::tool
