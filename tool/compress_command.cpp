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
#include "exit_status.h"
#include "failure_text.h"
#include "file_sizes.h"
#include "help_request.h"
#include "input_file.h"
#include "interrupt.h"
#include "job_pool.h"
#include "output_paths.h"
#include "progress_meter.h"
#include "read/table_inspect.h"
#include "scratch_output.h"
#include "table_compression.h"

namespace quarnelo::tool {

namespace {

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

const std::vector<Option> OPTIONS = {{"output", 'o', true}, {"dir", 'd', true},
                                         {"force", 'f', false}, {"jobs", 'j', true},
                                         {"best", 0, false}};

// Why a table cannot be compressed, from its header; empty when it can.
std::string table_problem(const std::string& path) {
  InputFile file(path, false);
  if (file.source() == nullptr) {
    return std::string("cannot be opened (") + std::strerror(file.error()) + ")";
  }
  const TableInspection inspection = inspect_table(file.source(), TableFormat::dbf);
  if (inspection.system_error != 0) {
    return std::string("could not be read (") + std::strerror(inspection.system_error) + ")";
  }
  if (inspection.problem != HeaderProblem::none) {
    return describe_not_a_table(inspection.problem, inspection.content);
  }
  const uint64_t declared = inspection.header.declared_size();
  if (inspection.file_size < declared) {
    return "is not a whole DBF table: its header declares " + format_count(declared) +
           " bytes, the file has " + format_count(inspection.file_size) + " (is it a .dbc file?)";
  }
  return "";
}

// What a failed result of the writer means, to be read after the name of
// the input (or, for a failed write, of the output).
std::string writer_problem(int32_t result) {
  switch (result) {
    case DBC_WRITE_READ_FAILED:
    case DBC_WRITE_NOT_SEEKABLE:
      return std::string("could not be read (") + dbc_write_message(result) + ")";
    case DBC_WRITE_SHORT_TABLE:
      return "ends before its DBF header does";
    case DBC_WRITE_BAD_HEADER_SIZE:
      return "holds no DBF header (its header size is too small)";
    case DBC_WRITE_TABLE_CHANGED:
      return "changed while it was being compressed";
    default:
      return std::string("could not be compressed (") + dbc_write_message(result) + ")";
  }
}

// Whether the .dbc file at `path` decodes to a table that matches its
// CRC-32.
bool decodes_whole(const std::string& path) {
  InputFile file(path, false);
  if (file.source() == nullptr) return false;
  DiscardTarget discard;
  TableOptions options;
  options.format = TableFormat::dbc;
  options.verify = true;
  const TableOutcome outcome = stream_table(file.source(), options, discard.start(false));
  return outcome.status == TableStatus::ok && outcome.crc_checked;
}

// Copies a file to standard output; 0 or the errno of the failure.
int copy_to_stdout(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno != 0 ? errno : EIO;
  StreamWriter out(stdout);
  std::vector<uint8_t> block(size_t{1} << 20);
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0 && out.write(block.data(), got)) {
  }
  const int read_error = std::ferror(file) ? EIO : 0;
  std::fclose(file);
  if (out.error() != 0 || !out.flush()) return out.error();
  return read_error;
}

}  // namespace

int run_compress(const Arguments& arguments) {
  if (asks_for_help(arguments)) return show_help(HELP);
  const CommandLine line(arguments, OPTIONS);
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("compress needs at least one FILE");
  for (const std::string& input : inputs) {
    if (input == STANDARD_STREAM) {
      throw UsageError("compress reads each table twice, so it needs files, not standard input");
    }
  }
  const bool replace = line.has("force");
  const bool best = line.has("best");
  const size_t threads = line.count("jobs", 1, 1);
  const std::vector<std::string> outputs =
      plan_outputs(inputs, line.value("output"), line.value("dir"), ".dbc");
  const std::vector<std::string> problems = output_problems(inputs, outputs, replace);

  const std::vector<uint64_t> sizes = file_sizes(inputs);
  const uint64_t total = total_size(sizes);
  // Each table is read twice.
  ProgressMeter meter("compressing", total == UNKNOWN_SIZE ? total : 2 * total, inputs.size(),
                      threads, true);

  const auto compress = [&](size_t i, size_t slot) {
    JobReport report;
    const std::string& input = inputs[i];
    const std::string& output = outputs[i];
    if (interrupted()) return report;
    if (!problems[i].empty()) {
      report.fail(output + ": " + problems[i]);
      return report;
    }
    const InputKind kind = examine_input(input);
    std::string problem = kind.problem;
    if (problem.empty() && !kind.regular) problem = "is not a regular file, and compress reads each table twice";
    if (problem.empty()) problem = table_problem(input);
    if (!problem.empty()) {
      report.fail(input + ": " + problem);
      return report;
    }
    const bool to_stdout = output == STANDARD_STREAM;
    const std::string shown = to_stdout ? "standard output" : output;
    ScratchOutput scratch(to_stdout ? std::filesystem::temp_directory_path().string() + "/" +
                                          name_of(replace_extension(input, ".dbc"))
                                    : output);
    if (scratch.error() != 0) {
      report.fail(shown + ": " + scratch_failure(scratch.error()));
      return report;
    }
    std::FILE* dbc = scratch.open();
    if (dbc == nullptr) {
      report.fail(shown + ": " + write_failure(scratch.error()));
      return report;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> table(std::fopen(input.c_str(), "rb"), std::fclose);
    if (table == nullptr) {
      report.fail(input + ": cannot be opened (" + std::strerror(errno) + ")");
      return report;
    }
    StreamWriter writer(dbc);
    const int32_t result = compress_table(table.get(), &writer, best, ProgressSlot{&meter, slot});
    table.reset();
    meter.finish_file(slot, sizes[i] != UNKNOWN_SIZE ? 2 * sizes[i] : 0);
    if (interrupted()) return report;
    if (result == DBC_WRITE_OUTPUT_FAILED || (result == DBC_WRITE_OK && !scratch.close())) {
      report.fail(shown + ": " + write_failure(writer.error() != 0 ? writer.error() : scratch.error()));
      return report;
    }
    if (result != DBC_WRITE_OK) {
      report.fail(input + ": " + writer_problem(result));
      return report;
    }
    if (!decodes_whole(scratch.file_path())) {
      report.fail(input + ": could not be compressed (the file written does not decode to the table)");
      return report;
    }
    if (to_stdout) {
      const int error = copy_to_stdout(scratch.file_path());
      if (error != 0) report.fail(shown + ": " + write_failure(error));
      return report;
    }
    switch (scratch.publish(replace)) {
      case PublishResult::published:
        break;
      case PublishResult::exists:
        report.fail(output + ": already exists; use -f to replace it");
        break;
      case PublishResult::failed:
        report.fail(output + ": cannot be put in place (" + std::strerror(scratch.error()) + ")");
        break;
    }
    return report;
  };
  const bool failed = run_jobs(inputs.size(), threads, compress, inputs);
  if (interrupted()) return report_interrupt();
  return failed ? EXIT_SOME_FAILED : EXIT_ALL_GOOD;
}

}  // namespace quarnelo::tool
