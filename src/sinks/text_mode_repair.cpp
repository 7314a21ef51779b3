#include "text_mode_repair.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "output_stream.h"
#include "read/text_mode.h"
#include "table/outcome_text.h"
#include "table/table_source.h"

namespace quarnelo {

namespace {

constexpr size_t BLOCK_SIZE = size_t{1} << 16;

JobOutcome failed(OutcomeKind kind, std::string message, int error = 0) {
  JobOutcome outcome;
  outcome.kind = kind;
  outcome.message = std::move(message);
  outcome.system_error = error;
  return outcome;
}

JobOutcome open_failure(int error) {
  return failed(OutcomeKind::cannot_open,
                std::string("cannot be opened (") + std::strerror(error) + ")", error);
}

JobOutcome read_failure(int error) {
  return failed(OutcomeKind::unreadable,
                std::string("could not be read (") + std::strerror(error) + ")", error);
}

JobOutcome interrupted() { return failed(OutcomeKind::interrupted, "was interrupted"); }

// Reads the whole of `source` in blocks into `take`; the errno of a failed
// reading, or -1 when the watch stopped it.
template <typename Take>
int read_all(ByteSource* source, JobWatch* watch, Take take) {
  std::vector<uint8_t> block(BLOCK_SIZE);
  while (const size_t got = source->read(block.data(), block.size())) {
    if (!take(block.data(), got)) return 0;
    if (!watch->going()) return -1;
  }
  return source->error();
}

}  // namespace

JobOutcome repair_text_mode_file(const std::string& input, const std::string& output,
                                 const RepairRequest& request, JobWatch* watch) {
  {
    InputFile file(input, false);
    if (file.source() == nullptr) return open_failure(file.error());
    TextModeScan scan;
    const int error = read_all(file.source(), watch, [&scan](const uint8_t* data, size_t size) {
      scan.feed(data, size);
      return true;
    });
    if (error < 0) return interrupted();
    if (error != 0) return read_failure(error);
    if (!scan.shows_damage()) {
      return failed(OutcomeKind::no_damage,
                    "does not show the damage of a download in text mode (every line feed after "
                    "a carriage return); it is not changed");
    }
  }

  OutputStream stream(output);
  StreamWriter* writer = stream.open(false);
  if (writer == nullptr) return failed(OutcomeKind::disk_failure, stream.problem(), stream.error());
  {
    InputFile file(input, true);
    if (file.source() == nullptr) return open_failure(file.error());
    const int error = read_all(file.source(), watch, [writer](const uint8_t* data, size_t size) {
      return writer->write(data, size);
    });
    if (error < 0) return interrupted();
    if (error != 0) return read_failure(error);
  }
  // A failed write or flush leaves its errno in the writer.
  if (!writer->flush() && stream.writes_failed()) {
    return failed(OutcomeKind::disk_failure, stream.problem(), stream.error());
  }

  // What is published is what is checked: the written file, read back whole.
  JobOptions options;
  options.format = TableFormat::dbc;
  options.repair = false;
  DiscardSink discard;
  JobOutcome outcome = run_table_job(stream.scratch_path(), options, &discard, watch);
  if (!outcome.succeeded()) {
    if (outcome.kind != OutcomeKind::interrupted) {
      outcome.message = "the damage was undone, but the table still fails: " + outcome.message;
    }
    return outcome;
  }
  if (request.verify && !outcome.table.crc_checked) {
    JobOutcome unverified = failed(
        OutcomeKind::unverified_repair,
        "looks damaged by a download in text mode, but it stores no CRC-32, so the repair "
        "cannot be verified; download it again, or keep the repair without the check at your "
        "own risk");
    unverified.table = outcome.table;
    return unverified;
  }
  if (!stream.finish(request.replace)) {
    JobOutcome failure =
        failed(stream.exists() ? OutcomeKind::output_exists : OutcomeKind::disk_failure,
               stream.problem(), stream.error());
    failure.table = outcome.table;
    return failure;
  }
  outcome.repair = Repair::done;
  return outcome;
}

}  // namespace quarnelo
