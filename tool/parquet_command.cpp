// dbc parquet: tables as Parquet files, or many tables as one dataset,
// through the core's Parquet job (sinks/table_to_parquet.h,
// sinks/parquet_dataset.h), the one that R's dbc2parquet() runs.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "exit_status.h"
#include "file_jobs.h"
#include "file_sizes.h"
#include "help_request.h"
#include "interrupt.h"
#include "job_pool.h"
#include "job_watch.h"
#include "output_plan.h"
#include "progress_meter.h"
#include "files/scratch_output.h"
#include "sinks/parquet_dataset.h"
#include "table/table_source.h"

namespace quarnelo::tool {

namespace {

// The defaults named in this text are set in code and have to change with it: one job comes from
// the two line.count() calls, and the automatic encoding from choose_encoding().
const char* const HELP =
    "Usage: dbc parquet FILE... [-o OUT | -d DIR] [--dataset [--partition-by K,...]]\n"
    "                   [--columns A,B,...] [--encoding E] [-f] [-j N]\n"
    "\n"
    "Writes tables of .dbc files (or plain .dbf tables) as Parquet files, which\n"
    "DuckDB, Arrow, Spark and Polars read, with the values that R's read_dbc()\n"
    "gives and its column names: integers as INT32 (INT64 for fields of more than\n"
    "9 digits), doubles as DOUBLE, dates as DATE, logicals as BOOLEAN, text as\n"
    "UTF-8 strings; pages compressed with zstd. FILE.dbc gives FILE.parquet beside\n"
    "it, unless -o or -d says otherwise. FILE - reads standard input, which is\n"
    "first copied into a private folder beside OUT (-o OUT is needed), as a table\n"
    "may have to be read again when a value widens its column.\n"
    "\n"
    "With --dataset, the files become one dataset in the folder DIR: one schema\n"
    "for all (columns united by name; a column a file lacks is missing there;\n"
    "types that differ take the one that loses nothing), a column source_file\n"
    "naming each row's file, and hive partitions by what the publisher's names\n"
    "hold: DIR/type=RD/uf=SP/year=2023/month=1/RDSP2301.parquet. A file whose\n"
    "output holds the same source (size, time, CRC-32) and schema is skipped.\n"
    "\n"
    "  -o, --output OUT      write the table of the one FILE to OUT\n"
    "  -d, --dir DIR         write into the folder DIR\n"
    "  --dataset             write one dataset into DIR\n"
    "  --partition-by K,...  the partition keys among type, uf, year, month and\n"
    "                        part, or none (default: type, uf, year, and month\n"
    "                        when every name holds one); and at most one column\n"
    "                        of the tables, whose values name folders below\n"
    "                        (escaped as Hive does; a missing value in\n"
    "                        __HIVE_DEFAULT_PARTITION__; at most 256 a file)\n"
    "  --columns A,B,...     only these columns, in this order\n"
    "  --encoding E          how text is encoded: auto (the default: UTF-8 while\n"
    "                        it is valid, else code page 850), utf-8, cp850, latin1\n"
    "  -f, --force           replace outputs that exist\n"
    "  -j, --jobs N          write N files at a time (default 1)\n"
    "  -h, --help            show this help\n"
    "\n"
    "Outputs are written beside their names and put in place only once complete,\n"
    "so that a failure leaves no partial file. A file damaged by a download in\n"
    "text mode is repaired when its CRC-32 confirms the repair, with a warning.\n"
    "A dataset is refused whole, before anything is written, when a name does\n"
    "not give a partition key or a column has the name of one.\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when some failed (each is\n"
    "named on standard error; the others are written), 2 for bad usage, 130\n"
    "when interrupted.\n";

// The last field tells whether an option takes a value. A 0 in place of the letter leaves an
// option with its long name alone, as for --dataset.
const std::vector<Option> OPTIONS = {
    {"output", 'o', true},   {"dir", 'd', true},      {"force", 'f', false},
    {"jobs", 'j', true},     {"dataset", 0, false},   {"partition-by", 0, true},
    {"columns", 0, true},    {"encoding", 0, true}};

// Cuts the list at its commas, keeping the order given and dropping repeats, so "A,B,A" gives A
// and B. An empty name is a usage error wherever it stands: "A,,B", "A," and an empty list are all
// refused. The option's name is passed only for that message.
std::vector<std::string> split_list(const std::string& list, const char* option) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    // Without a further comma the count is npos, which takes the rest of the list.
    const std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    if (name.empty()) throw UsageError(std::string(option) + " holds an empty name");
    bool seen = false;
    for (const std::string& earlier : names) seen = seen || earlier == name;
    if (!seen) names.push_back(name);
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// Fills the three encoding fields of the request from the option's value, or leaves the automatic
// choice when the option is absent (a null name). Hyphens, underscores and the case of ASCII
// letters do not count, so "UTF-8", "utf_8" and "utf8" are one name, and "ISO-8859-1" becomes
// "iso88591".
void choose_encoding(const std::string* name, ColumnRequest* request) {
  request->automatic = true;
  request->encoding = TextEncoding::utf8;
  if (name == nullptr) return;
  std::string plain;
  for (const char c : *name) {
    // Only A to Z are lowered, by arithmetic, so the locale has no part in it.
    if (c != '-' && c != '_') plain.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  if (plain == "auto") return;
  request->automatic = false;
  if (plain == "utf8") {
    // The encoding is already utf8 from the start of the function; this flag is what sets a
    // demanded UTF-8 apart from the automatic choice.
    request->require_utf8 = true;
  } else if (plain == "cp850" || plain == "ibm850") {
    request->encoding = TextEncoding::cp850;
  } else if (plain == "latin1" || plain == "iso88591") {
    request->encoding = TextEncoding::latin1;
  } else {
    throw UsageError("unknown encoding '" + *name + "': use auto, utf-8, cp850 or latin1");
  }
}

// Standard input copied whole into a private scratch folder beside `output`
// as the file "standard-input" (the source's name in the footer), so that the
// job can read it again; the folder goes with the object. An empty problem
// when the copy is complete.
struct KeptInput {
  // The copy lives as long as this pointer, so the struct has to outlast every read of the file.
  std::unique_ptr<ScratchOutput> scratch;
  std::string problem;
};

// Copies block by block until the input ends, a write falls short or the user interrupts, then
// turns the first trouble found into a message. The scratch folder is opened before any input is
// read, so an unwritable place is told without consuming standard input.
KeptInput keep_standard_input(const std::string& output) {
  KeptInput kept;
  kept.scratch = std::make_unique<ScratchOutput>(folder_of(output) + "/standard-input");
  std::FILE* out = kept.scratch->open();
  if (out == nullptr) {
    const int error = kept.scratch->error();
    kept.problem = output + ": cannot be written (no private folder beside it: " +
                   std::strerror(error != 0 ? error : EIO) + ")";
    return kept;
  }
  InputFile input(STANDARD_STREAM, false);
  ByteSource* source = input.source();
  if (source == nullptr) {
    kept.problem = std::string("standard input: cannot be read (") + std::strerror(input.error()) + ")";
    return kept;
  }
  std::vector<uint8_t> block(size_t{1} << 16);
  for (;;) {
    // An interrupt returns with an empty problem although the copy is unfinished, so the caller
    // has to ask interrupted() before it relies on an empty problem.
    if (interrupted()) return kept;
    const size_t got = source->read(block.data(), block.size());
    // A read of 0 bytes may be the end or an error; source->error() below tells which.
    if (got == 0) break;
    if (std::fwrite(block.data(), 1, got, out) != got) break;
  }
  // The read error is looked at first, so that a copy cut short by the input is not taken for a
  // complete one.
  if (source->error() != 0) {
    kept.problem = std::string("standard input: cannot be read (") + std::strerror(source->error()) + ")";
  } else if (!kept.scratch->close()) {
    kept.problem = output + ": cannot be written (the copy of standard input: " +
                   std::strerror(kept.scratch->error()) + ")";
  }
  return kept;
}

// Checks the options, plans the whole dataset, then writes the files in passes until a pass widens
// no column. Bad usage is thrown and a refused plan is complained of, both before the first pass.
// The exit status comes from the last pass.
int run_dataset(const CommandLine& line, const ColumnRequest& columns) {
  const std::string* folder = line.value("dir");
  if (folder == nullptr || folder->empty()) throw UsageError("--dataset needs -d DIR");
  if (line.value("output") != nullptr) throw UsageError("--dataset writes a folder: use -d, not -o");
  DatasetRequest request;
  request.columns = columns;
  request.folder = *folder;
  request.replace = line.has("force");
  if (const std::string* keys = line.value("partition-by")) {
    // Marks the keys as the user's own choice, so that "none", which leaves the list empty,
    // differs from an absent option, which leaves the default keys.
    request.keys_chosen = true;
    if (*keys != "none") request.keys = split_list(*keys, "--partition-by");
  }
  DatasetPlan plan = plan_dataset(request);
  if (!plan.problem.empty()) {
    console().complain(plan.problem);
    return EXIT_SOME_FAILED;
  }
  for (const std::string& warning : plan.columns.warnings) console().warn(warning);
  const std::vector<std::string>& inputs = columns.inputs;
  const size_t threads = line.count("jobs", 1, 1);
  const std::vector<uint64_t> sizes = file_sizes(inputs);
  const std::vector<std::string> names = shown_names(inputs);
  // Sized once with a place for each input. A worker writes only the place of its own file, so no
  // lock is needed, and the places are read after run_jobs() has returned.
  std::vector<ParquetResult> results(inputs.size());
  bool failed = false;
  // A value that widens a column in one file widens it in all: they are
  // written again (each widening is for good, so this ends).
  for (bool again = true; again;) {
    again = false;
    // Made anew in each pass, as its counts of files and bytes start at zero and only grow.
    ProgressMeter meter("writing Parquet", total_size(sizes), inputs.size(), threads, true);
    const auto write = [&](size_t i, size_t slot) {
      JobReport report;
      // Files not yet begun when the interrupt comes return an empty report at once.
      if (interrupted()) return report;
      ToolWatch watch(&meter, slot);
      const DatasetFileResult file = write_dataset_file(plan, request, i, &watch);
      // A file of unknown size adds 0, as the marker value itself would spoil the sum of bytes.
      meter.finish_file(slot, sizes[i] != UNKNOWN_SIZE ? sizes[i] : 0);
      results[i] = file.result;
      tell_outcome(file.result.outcome, names[i], plan.outputs[i], &report);
      return report;
    };
    // Assigned, not accumulated: a repeated pass writes every file again, so its answer replaces
    // the earlier one.
    failed = run_jobs(inputs.size(), threads, write, names);
    // Leaves before the schema is touched, since after an interrupt some results may never have
    // been filled.
    if (interrupted()) return report_interrupt();
    // Goes through all results without stopping at the first widening. If files 2 and 5 both widen
    // a column, both changes enter the plan now and one more pass serves them; stopping early
    // would cost a pass for each. The plan is widened here, between passes, and not by the
    // workers.
    for (const ParquetResult& result : results) {
      if (result.outcome.succeeded() && widen_schema(&plan, result.types)) again = true;
    }
  }
  return failed ? EXIT_SOME_FAILED : EXIT_ALL_GOOD;
}

}  // namespace

// Reads what both forms share, the inputs, encoding and columns, into one request, then either
// hands over to run_dataset() or writes each table by itself through run_file_jobs(). Usage errors
// are thrown before any job starts.
int run_parquet(const Arguments& arguments) {
  // Asked before the command line is parsed, because OPTIONS has no entry for help.
  if (asks_for_help(arguments)) return show_help(HELP);
  const CommandLine line(arguments, OPTIONS);
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("parquet needs at least one FILE");
  ColumnRequest columns;
  columns.inputs = inputs;
  choose_encoding(line.value("encoding"), &columns);
  if (const std::string* wanted = line.value("columns")) columns.columns = split_list(*wanted, "--columns");
  if (line.has("dataset")) {
    for (const std::string& input : inputs) {
      if (input == STANDARD_STREAM) {
        throw UsageError("a dataset names its files by their sources: standard input cannot be one");
      }
    }
    return run_dataset(line, columns);
  }
  if (line.value("partition-by") != nullptr) throw UsageError("--partition-by needs --dataset");

  const bool replace = line.has("force");
  const size_t threads = line.count("jobs", 1, 1);
  const std::vector<std::string> outputs =
      plan_outputs(inputs, line.value("output"), line.value("dir"), ".parquet");
  // All outputs are looked at before the batch starts, so one bad name stops the command with no
  // file written.
  for (const std::string& output : outputs) {
    if (output == STANDARD_STREAM) {
      throw UsageError("Parquet is not written to standard output: name a file with -o");
    }
  }
  const FileBatch batch{"writing Parquet", threads, replace};
  // Called for each file, with up to `threads` at a time, so it only reads what it captures by
  // reference and keeps what it changes in locals.
  return run_file_jobs(inputs, outputs, batch, [&](const FileJob& job, JobReport* report) {
    // Declared outside the branch below so that the copy of standard input still exists while
    // write_parquet_table() reads it.
    KeptInput kept;
    std::string input = job.input;
    if (input == STANDARD_STREAM) {
      kept = keep_standard_input(job.output);
      // Comes before the test of the problem, which is empty after an interrupt too.
      if (interrupted()) return;
      if (!kept.problem.empty()) {
        report->fail(kept.problem);
        return;
      }
      // From here on the copy is read like a named file, while messages go on using job.name.
      input = kept.scratch->file_path();
    }
    // The columns of this table alone, named and typed as for a dataset.
    ColumnRequest own = columns;
    // Replaces the whole list in a private copy of the request. The plan then has exactly one
    // input, which is why index 0 is used below.
    own.inputs = {input};
    const ColumnPlan plan = plan_columns(own);
    if (!plan.problem.empty()) {
      report->fail(job.name + ": " + plan.problem);
      return;
    }
    ParquetRequest request;
    for (size_t j = 0; j < plan.names.size(); j++) {
      // An input that could not be read while planning has its fields left alone, and -1 takes the
      // place of a field index.
      const int field = plan.readable[0] ? plan.fields[0][j] : -1;
      request.columns.push_back(ParquetColumn{plan.names[j], plan.names[j],
                                              ColumnSource(plan.types[j], field)});
    }
    request.automatic = columns.automatic;
    request.encoding = columns.encoding;
    request.require_utf8 = columns.require_utf8;
    request.source_name = name_of(input);
    const ParquetResult result =
        write_parquet_table(input, job.output, replace, request, JobOptions{}, job.watch);
    tell_outcome(result.outcome, job.name, job.output, report);
  });
}

}  // namespace quarnelo::tool
