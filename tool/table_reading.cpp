/*
 * Reads a table from a path into a target and decides whether a second reading, with text-mode
 * damage undone, may replace the first. Each reading opens the input afresh and wraps the target's
 * sink in one that reports progress and stops at an interrupt. A target that can start over gets
 * the plain reading at once and the undone one only after a failure that damage explains.
 * Otherwise a marked file is tried on a discarding target first, and the real target is started
 * once the right reading is known.
 */
#include "table_reading.h"

#include <vector>

#include "interrupt.h"
#include "read/background_stream.h"
#include "read/text_mode.h"

namespace quarnelo::tool {

namespace {

constexpr size_t SCAN_BLOCK = size_t{1} << 20;

// Passes a table on to another sink, reporting progress and stopping at an
// interrupt.
class WatchedSink final : public TableSink {
 public:
  WatchedSink(TableSink* inner, const ProgressSlot& progress) : inner_(inner), progress_(progress) {}
  bool header(const DbfHeader& header, const uint8_t* raw, size_t size) override {
    // The interrupt is tested first, so the inner sink gets nothing more once one is seen.
    return !interrupted() && inner_->header(header, raw, size);
  }
  bool body(const uint8_t* data, size_t size) override {
    return !interrupted() && inner_->body(data, size);
  }
  bool progress(uint64_t input_used) override {
    progress_.report(input_used);
    return !interrupted() && inner_->progress(input_used);
  }

 private:
  TableSink* inner_;
  ProgressSlot progress_;
};

// Failures that a download in text mode can cause.
bool repairable(TableStatus status) {
  // There is no default case, so a compiler that checks enum switches can point out a status added
  // later; the return after the switch covers values outside the enum.
  switch (status) {
    case TableStatus::not_a_table:
    case TableStatus::truncated:
    case TableStatus::damaged:
    case TableStatus::too_long:
    case TableStatus::incomplete:
    case TableStatus::checksum_mismatch:
      return true;
    case TableStatus::ok:
    case TableStatus::stopped:
    case TableStatus::read_failed:
      return false;
  }
  return false;
}

bool shows_text_mode_damage(const std::string& path) {
  // Opened without undoing, so that the scan sees the bytes as they are stored.
  InputFile input(path, false);
  if (input.source() == nullptr) return false;
  std::vector<uint8_t> block(SCAN_BLOCK);
  TextModeScan scan;
  for (;;) {
    const size_t got = input.source()->read(block.data(), block.size());
    if (got == 0 || interrupted()) break;
    scan.feed(block.data(), got);
  }
  // A read of 0 bytes can mean the end or an error, and a scan cut short by an error does not
  // count as showing the mark.
  return input.source()->error() == 0 && scan.shows_damage();
}

// A reading that undid the damage counts only with a CRC-32 that confirms
// it.
Repair judge_repair(const TableReading& undone) {
  if (!undone.succeeded()) return Repair::failed;
  return undone.outcome.crc_checked ? Repair::done : Repair::unverifiable;
}

// Whether a failed first reading is worth a second one, undone.
bool worth_repair(const TableReading& first, const std::string& path, const InputKind& kind) {
  // The scan comes last because it reads through the file again; the cheaper tests rule out most
  // of that work.
  return first.open_error == 0 && !first.target_failed && kind.regular && !interrupted() &&
         repairable(first.outcome.status) && shows_text_mode_damage(path);
}

}  // namespace

// Both readings can share one sink, as it has no state to reset.
TableSink* DiscardTarget::start(bool) { return &discard_; }

TableFormat input_format(const InputKind& kind) {
  return kind.is_stdin ? TableFormat::dbc : TableFormat::detect;
}

namespace {

// One reading; `again` tells the target that it is the second.
TableReading read_into(const std::string& path, const InputKind& kind, bool undo, bool again,
                       TableTarget* target, const ProgressSlot& progress) {
  TableReading reading;
  InputFile input(path, undo);
  if (input.source() == nullptr) {
    reading.open_error = input.error();
    return reading;
  }
  // The target is started only after the input has opened, so a path that cannot be opened leaves
  // it untouched.
  TableSink* sink = target->start(again);
  if (sink == nullptr) {
    reading.target_failed = true;
    return reading;
  }
  WatchedSink watched(sink, progress);
  TableOptions options;
  options.format = input_format(kind);
  options.verify = true;
  reading.outcome = target->decodes_apart()
                        ? stream_table_in_background(input.source(), options, &watched)
                        : stream_table(input.source(), options, &watched);
  return reading;
}

}  // namespace

TableReading read_table_once(const std::string& path, const InputKind& kind, bool undo,
                             TableTarget* target, const ProgressSlot& progress) {
  return read_into(path, kind, undo, false, target, progress);
}

TableReading read_table(const std::string& path, const InputKind& kind, TableTarget* target,
                        const ProgressSlot& progress) {
  // The scan runs only for a regular file whose target cannot start over. Input that is not a
  // regular file is read directly, since a second reading could not be counted on.
  if (target->can_start_over() || !kind.regular || !shows_text_mode_damage(path)) {
    TableReading first = read_into(path, kind, false, false, target, progress);
    if (first.succeeded() || !target->can_start_over() || !worth_repair(first, path, kind)) {
      return first;
    }
    TableReading undone = read_into(path, kind, true, true, target, progress);
    undone.repair = judge_repair(undone);
    if (undone.undone()) return undone;
    // The first failure is what gets reported, with the result of the repair attempt added, even
    // though the target has been started a second time.
    first.repair = undone.repair;
    return first;
  }
  // The output cannot be taken back, and the file shows the mark: settle
  // which reading is right before anything is written.
  DiscardTarget trial;
  TableReading first = read_table_once(path, kind, false, &trial, progress);
  // The mark alone proves nothing: if the plain trial succeeds, the file is read as it stands.
  if (first.succeeded()) return read_table_once(path, kind, false, target, progress);
  if (first.open_error != 0 || interrupted() || !repairable(first.outcome.status)) return first;
  TableReading undone = read_table_once(path, kind, true, &trial, progress);
  first.repair = judge_repair(undone);
  // The target has not been started yet, so nothing was written for a file that stays unreadable
  // or unconfirmed. A file that is repaired is gone through four times: the scan, two trials and
  // the reading below.
  if (first.repair != Repair::done) return first;
  TableReading repaired = read_table_once(path, kind, true, target, progress);
  // Judged anew, because the result must describe the reading that wrote the output and not the
  // trial before it.
  repaired.repair = judge_repair(repaired);
  return repaired;
}

}  // namespace quarnelo::tool
