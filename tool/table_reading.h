// One input's table read into a target, with the repair of text-mode
// download damage as the R package makes it: when a reading fails in a way
// that damage can cause and the file shows its mark (text_mode.h), the file
// is read again with the damage undone, and that reading is accepted only
// when the table matches a stored, non-zero CRC-32.
//
// An output that cannot be taken back (standard output) is not written
// until it is settled which reading is right: a file that shows the mark is
// first decoded without output, plainly and then undone when that fails.
#ifndef QUARNELO_DBC_TABLE_READING_H
#define QUARNELO_DBC_TABLE_READING_H

#include <cstdint>
#include <string>

#include "input_file.h"
#include "progress_meter.h"
#include "read/table_stream.h"

namespace quarnelo::tool {

// Where the table of a reading goes.
class TableTarget {
 public:
  virtual ~TableTarget() = default;
  // The sink of a reading. Called again with `again` true when the input is
  // read a second time, after which the target holds only what the second
  // reading gives. nullptr when the target cannot take the table.
  virtual TableSink* start(bool again) = 0;
  // Whether what a reading gave can be dropped for a second reading.
  virtual bool can_start_over() const = 0;
  // Whether the table is best decoded on a thread of its own while the sink
  // works on the calling thread (read/background_stream.h): for sinks that
  // cost about as much as decoding, such as the CSV writer.
  virtual bool decodes_apart() const { return false; }
};

// Takes a table and keeps nothing: decoding it checks its size and CRC-32.
class DiscardTarget final : public TableTarget {
 public:
  TableSink* start(bool again) override;
  bool can_start_over() const override { return true; }

 private:
  class Discard final : public TableSink {
   public:
    bool header(const DbfHeader&, const uint8_t*, size_t) override { return true; }
    bool body(const uint8_t*, size_t) override { return true; }
  };
  Discard discard_;
};

// Where a reading reports the input it has used.
struct ProgressSlot {
  ProgressMeter* meter = nullptr;
  size_t slot = 0;
  void report(uint64_t bytes) const {
    if (meter != nullptr) meter->report(slot, bytes);
  }
};

enum class Repair {
  none,          // not tried: the first reading stands
  done,          // the damage was undone and the table matches its CRC-32
  unverifiable,  // undone, the table reads, but there is no CRC-32 to confirm it
  failed,        // undone, the table still fails
};

struct TableReading {
  int open_error = 0;         // errno when the input could not be opened
  bool target_failed = false; // the target could not take the table
  TableOutcome outcome;       // of the reading that counts (the first, unless repaired)
  Repair repair = Repair::none;
  bool undone() const { return repair == Repair::done; }
  bool succeeded() const {
    return open_error == 0 && !target_failed && outcome.status == TableStatus::ok;
  }
};

// The format an input is read as: ".dbc" for standard input, whose size is
// not known; for a file, told by its size (table_stream.h).
TableFormat input_format(const InputKind& kind);

// Reads `path` into `target`, repairing text-mode damage as above. The sink
// stops the reading at an interrupt (see interrupt.h).
TableReading read_table(const std::string& path, const InputKind& kind, TableTarget* target,
                        const ProgressSlot& progress);

// Reads `path` once into `target`, the damage undone or not as `undo` says.
TableReading read_table_once(const std::string& path, const InputKind& kind, bool undo,
                             TableTarget* target, const ProgressSlot& progress);

}  // namespace quarnelo::tool

#endif
