/*
 * Undoes the damage of a text-mode download in a .dbc file and publishes the result once it has
 * been decoded. run_repair_job() looks for the damage, copies the mended bytes to a scratch file,
 * decodes that same file and then puts it in place. A return before the last step leaves nothing
 * new under the output's name. The watch can stop the work between blocks and once more just
 * before publishing.
 */
#include "repair_job.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/scratch_output.h"
#include "output_stream.h"
#include "stream_writer.h"
#include "table/outcome_text.h"
#include "table/table_source.h"

namespace quarnelo {
namespace {

// Also sets how often copy_undone() asks the watch and reports progress: once per read of at most
// 1 MiB.
constexpr size_t BLOCK = size_t{1} << 20;

JobOutcome failed(OutcomeKind kind, std::string message, int error = 0) {
  JobOutcome outcome;
  outcome.kind = kind;
  outcome.message = std::move(message);
  outcome.system_error = error;
  return outcome;
}

JobOutcome interrupted() { return failed(OutcomeKind::interrupted, "was interrupted"); }

JobOutcome disk_failure(int error) {
  return failed(OutcomeKind::disk_failure, write_failure(error), error);
}

// Copies `input` with its damage undone into `writer`; an outcome that is
// not ok when reading, writing or the watch stopped it.
JobOutcome copy_undone(const std::string& input, StreamWriter* writer, JobWatch* watch) {
  InputFile source(input, true);
  if (source.source() == nullptr) {
    return failed(OutcomeKind::cannot_open,
                  std::string("cannot be opened (") + std::strerror(source.error()) + ")",
                  source.error());
  }
  std::vector<uint8_t> block(BLOCK);
  uint64_t used = 0;
  for (;;) {
    if (!watch->going()) return interrupted();
    const size_t got = source.source()->read(block.data(), block.size());
    if (got == 0) break;
    if (!writer->write(block.data(), got)) return disk_failure(writer->error());
    used += got;
    watch->report(used);
  }
  // A read of 0 bytes ends the loop both at the end of the input and on an error, so the error
  // must be looked at before the copy counts as complete.
  if (source.source()->error() != 0) {
    const int error = source.source()->error();
    return failed(OutcomeKind::unreadable,
                  std::string("could not be read (") + std::strerror(error) + ")", error);
  }
  return JobOutcome{};
}

}  // namespace

JobOutcome run_repair_job(const std::string& input, const std::string& output,
                          const RepairOptions& options, JobWatch* watch) {
  if (!file_shows_text_mode_damage(input, [watch] { return watch->going(); })) {
    // A search cut short by the watch also comes back false, and must not be reported as a file
    // without damage.
    if (!watch->going()) return interrupted();
    return failed(OutcomeKind::no_text_mode_damage,
                  "does not show the damage of a download in text mode (every line feed "
                  "after a carriage return); it is not changed");
  }
  ScratchOutput scratch(output);
  if (scratch.error() != 0) {
    return failed(OutcomeKind::disk_failure, scratch_failure(scratch.error()), scratch.error());
  }
  std::FILE* file = scratch.open();
  if (file == nullptr) return disk_failure(scratch.error());
  {
    // The block ends the writer's life before the scratch file under it is closed. The flush is
    // explicit so that its failure can be returned.
    StreamWriter writer(file);
    const JobOutcome copied = copy_undone(input, &writer, watch);
    if (!copied.succeeded()) return copied;
    if (!writer.flush()) return disk_failure(writer.error());
  }
  if (!scratch.close()) return disk_failure(scratch.error());

  // What is published is what was checked: the file in the scratch folder.
  JobOptions check;
  check.format = TableFormat::dbc;
  check.verify = true;
  // Repair stays off so that the check judges the written bytes as they stand, without mending
  // them again while reading.
  check.repair = false;
  DiscardSink discard;
  JobOutcome outcome = run_table_job(scratch.file_path(), check, &discard, watch);
  if (!outcome.succeeded()) {
    if (outcome.kind != OutcomeKind::interrupted) outcome.message += repair_failed_note();
    return outcome;
  }
  // Decoding can succeed without a CRC-32 having been compared. That refuses the repair when
  // options.verify is set; otherwise the file is published and marked unverifiable.
  if (options.verify && !outcome.table.crc_checked) {
    return failed(OutcomeKind::unverified_repair, unverified_repair_text());
  }
  if (!watch->going()) return interrupted();
  const SinkFailure published = publish_scratch(&scratch, options.replace);
  if (published.failed()) return failed(published.kind, published.message, published.system_error);
  outcome.repair = outcome.table.crc_checked ? Repair::done : Repair::unverifiable;
  return outcome;
}

}  // namespace quarnelo
