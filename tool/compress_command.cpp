// dbc compress: DBF tables into .dbc files, each checked by decoding it
// before it is put in place.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "compress/dbc_writer.h"
#include "file_jobs.h"
#include "table/outcome_text.h"
#include "help_request.h"
#include "table/table_source.h"
#include "job_pool.h"
#include "output_plan.h"
#include "read/table_inspect.h"
#include "files/scratch_output.h"
#include "sinks/dbc_compression.h"

namespace quarnelo::tool {

namespace {

// The default of -j and the options listed here repeat what OPTIONS and the call of count() below
// say, so a change there needs the same change here.
const char* const HELP =
    "Usage: dbc compress FILE.dbf... [-o OUT | -d DIR] [-f] [-j N] [--best]\n"
    "\n"
    "Compresses DBF tables into .dbc files as the publishers of public health\n"
    "data write them: the header as it is, the CRC-32 of the whole table, then\n"
    "the rest compressed with the PKWARE DCL implode method (raw literals, a\n"
    "4096-byte dictionary). FILE.dbf gives FILE.dbc beside it, unless -o or -d\n"
    "says otherwise. Each table is read twice (once for its CRC-32), so a FILE\n"
    "must be a file, not standard input.\n"
    "\n"
    "  -o, --output OUT  write the .dbc of the one FILE to OUT; - is standard output\n"
    "  -d, --dir DIR     write the .dbc files into the folder DIR\n"
    "  -f, --force       replace outputs that exist\n"
    "  -j, --jobs N      compress N files at a time (default 1)\n"
    "  --best            take more time to make the smallest files\n"
    "  -h, --help        show this help\n"
    "\n"
    "Every file written is decoded again and checked against its CRC-32 before\n"
    "it is put in place; it is written beside its name (for standard output, in\n"
    "the temporary folder) and put in place only once complete and checked, so\n"
    "that a failure leaves no partial file. An output that is one of the inputs\n"
    "is refused. A FILE that is not a whole DBF table (a .dbc file, say) is\n"
    "refused.\n"
    "\n"
    "Exit status: 0 when every file was compressed, 1 when some failed (each is\n"
    "named on standard error; the others are compressed), 2 for bad usage, 130\n"
    "when interrupted.\n";

// The long names are the keys that run_compress() looks up. "best" has no short name, hence the 0.
const std::vector<Option> OPTIONS = {{"output", 'o', true}, {"dir", 'd', true},
                                         {"force", 'f', false}, {"jobs", 'j', true},
                                         {"best", 0, false}};

}  // namespace

// Usage errors are thrown before run_file_jobs() is called, so a bad command line compresses
// nothing. Help is looked for before the arguments are parsed, because OPTIONS has no entry for it
// and CommandLine would refuse it as unknown.
int run_compress(const Arguments& arguments) {
  if (asks_for_help(arguments)) return show_help(HELP);
  const CommandLine line(arguments, OPTIONS);
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("compress needs at least one FILE");
  // A single - among several files refuses the whole command, not just that input.
  for (const std::string& input : inputs) {
    if (input == STANDARD_STREAM) {
      throw UsageError("compress reads each table twice, so it needs files, not standard input");
    }
  }
  const bool replace = line.has("force");
  const bool best = line.has("best");
  // Without --jobs this is 1; count() refuses 0 and numbers above 1024.
  const size_t threads = line.count("jobs", 1, 1);
  // value() gives nullptr for an option that was not given, which keeps a missing -o or -d apart
  // from an empty name.
  const std::vector<std::string> outputs =
      plan_outputs(inputs, line.value("output"), line.value("dir"), ".dbc");
  // Each table is read twice.
  const FileBatch batch{"compressing", threads, replace, 2};
  // The two flags are captured by value, so jobs that run at the same time share no changeable
  // state through this function.
  return run_file_jobs(inputs, outputs, batch, [best, replace](const FileJob& job, JobReport* report) {
    // The outcome comes back as a value, and tell_outcome() turns success and failure alike into
    // the job's report.
    const JobOutcome outcome = run_compress_job(job.input, job.output, best, replace, job.watch);
    tell_outcome(outcome, job.name, job.output == STANDARD_STREAM ? "standard output" : job.output,
                 report);
  });
}

}  // namespace quarnelo::tool
