// dbc repair: .dbc files damaged by a download in text mode, given back as
// published, as R's dbc_repair() gives them.
#include <cerrno>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "failure_text.h"
#include "file_sizes.h"
#include "help_request.h"
#include "interrupt.h"
#include "job_pool.h"
#include "output_paths.h"
#include "progress_meter.h"
#include "scratch_output.h"
#include "table_reading.h"

namespace quarnelo::tool {

namespace {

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

const std::vector<Option> OPTIONS = {{"output", 'o', true},
                                     {"dir", 'd', true},
                                     {"force", 'f', false},
                                     {"jobs", 'j', true},
                                     {"no-verify", 0, false}};

constexpr size_t BLOCK_SIZE = size_t{1} << 16;

// The default output: FILE.dbc as FILE-repaired.dbc.
std::string repaired_name(const std::string& input) {
  const std::string stem = replace_extension(input, "");
  return stem + "-repaired" + input.substr(stem.size());
}

// Whether the file shows the mark of the damage; `error` gets the errno of
// a failed reading.
bool shows_text_mode_damage(const std::string& path, int* error) {
  InputFile file(path, false);
  *error = file.error();
  if (file.source() == nullptr) return false;
  TextModeScan scan;
  std::vector<uint8_t> block(BLOCK_SIZE);
  while (const size_t got = file.source()->read(block.data(), block.size())) {
    scan.feed(block.data(), got);
    if (interrupted()) return false;
  }
  *error = file.source()->error();
  return *error == 0 && scan.shows_damage();
}

// Writes the file with the damage undone into `scratch`; empty, or why not.
std::string write_undone(const std::string& path, ScratchOutput* scratch) {
  std::FILE* out = scratch->open();
  if (out == nullptr) return write_failure(scratch->error());
  InputFile file(path, true);
  if (file.source() == nullptr) return std::string("cannot be opened (") + std::strerror(file.error()) + ")";
  std::vector<uint8_t> block(BLOCK_SIZE);
  while (const size_t got = file.source()->read(block.data(), block.size())) {
    if (std::fwrite(block.data(), 1, got, out) != got) {
      scratch->close();
      return write_failure(errno != 0 ? errno : EIO);
    }
    if (interrupted()) return "interrupted";
  }
  if (file.source()->error() != 0) {
    return std::string("could not be read (") + std::strerror(file.source()->error()) + ")";
  }
  if (!scratch->close()) return write_failure(scratch->error());
  return "";
}

}  // namespace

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
  const bool replace = line.has("force");
  const bool verify = !line.has("no-verify");
  const size_t threads = line.count("jobs", 1, 1);
  std::vector<std::string> outputs;
  if (line.value("output") == nullptr && line.value("dir") == nullptr) {
    for (const std::string& input : inputs) outputs.push_back(repaired_name(input));
  } else {
    outputs = plan_outputs(inputs, line.value("output"), line.value("dir"), ".dbc");
  }
  for (const std::string& output : outputs) {
    if (output == STANDARD_STREAM) throw UsageError("a repaired file cannot go to standard output");
  }
  const std::vector<std::string> problems = output_problems(inputs, outputs, replace);

  const std::vector<uint64_t> sizes = file_sizes(inputs);
  const std::vector<std::string> names = shown_names(inputs);
  ProgressMeter meter("repairing", total_size(sizes), inputs.size(), threads, true);

  const auto repair = [&](size_t i, size_t slot) {
    JobReport report;
    if (interrupted()) return report;
    if (!problems[i].empty()) {
      report.fail(outputs[i] + ": " + problems[i]);
      return report;
    }
    const InputKind kind = examine_input(inputs[i]);
    if (!kind.problem.empty() || !kind.regular) {
      report.fail(names[i] + ": " + (kind.problem.empty() ? "is not a regular file" : kind.problem));
      return report;
    }
    int error = 0;
    const bool damaged = shows_text_mode_damage(inputs[i], &error);
    if (interrupted()) return report;
    if (error != 0) {
      report.fail(names[i] + ": could not be read (" + std::strerror(error) + ")");
      return report;
    }
    if (!damaged) {
      report.fail(names[i] + ": does not show the damage of a download in text mode (every line "
                  "feed after a carriage return); it is not changed");
      return report;
    }
    ScratchOutput scratch(outputs[i]);
    if (scratch.error() != 0) {
      report.fail(outputs[i] + ": " + scratch_failure(scratch.error()));
      return report;
    }
    const std::string written = write_undone(inputs[i], &scratch);
    if (interrupted()) return report;
    if (!written.empty()) {
      report.fail(outputs[i] + ": " + written);
      return report;
    }
    // The repaired file is decoded whole and checked against its CRC-32.
    DiscardTarget discard;
    const TableReading reading = read_table_once(scratch.file_path(), examine_input(scratch.file_path()),
                                                 false, &discard, ProgressSlot{&meter, slot});
    meter.finish_file(slot, sizes[i] != UNKNOWN_SIZE ? sizes[i] : 0);
    if (interrupted()) return report;
    if (!reading.succeeded()) {
      report.fail(names[i] + ": the damage was undone, but the table still fails: " +
                  describe_failure(reading, UNKNOWN_SIZE));
      return report;
    }
    if (verify && !reading.outcome.crc_checked) {
      report.fail(names[i] + ": stores no CRC-32, so the repair cannot be verified; download it "
                  "again, or keep the repair with --no-verify at your own risk");
      return report;
    }
    switch (scratch.publish(replace)) {
      case PublishResult::published:
        break;
      case PublishResult::exists:
        report.fail(outputs[i] + ": already exists; use -f to replace it");
        break;
      case PublishResult::failed:
        report.fail(outputs[i] + ": cannot be put in place (" + std::strerror(scratch.error()) + ")");
        break;
    }
    return report;
  };
  const bool failed = run_jobs(inputs.size(), threads, repair, names);
  if (interrupted()) return report_interrupt();
  return failed ? EXIT_SOME_FAILED : EXIT_ALL_GOOD;
}

}  // namespace quarnelo::tool
