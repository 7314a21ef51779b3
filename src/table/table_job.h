// The table job: everything that is decided about one input table, in one
// place, for every front-end (the R functions, the `dbc` program).
//
//   source -> format settled -> stream (size bounds, CRC-32) -> failure
//   classified once -> text-mode repair retried, accepted only by a matching
//   CRC-32 -> one sink -> the sink finishes (an output is published from its
//   scratch folder)
//
// A front-end checks its arguments, builds a sink, runs the job and turns the
// JobOutcome into what its users see: R maps `kind` to a condition class, the
// tool to its text and exit status. Neither looks at the table itself.
#ifndef QUARNELO_TABLE_TABLE_JOB_H
#define QUARNELO_TABLE_TABLE_JOB_H

#include <cstdint>
#include <string>
#include <vector>

#include "read/table_stream.h"

namespace quarnelo {

// What became of a job. Every failure has exactly one kind; the words that
// go with it are in JobOutcome::message.
enum class OutcomeKind {
  ok,
  cannot_open,        // the input could not be opened (a missing file, permissions)
  unreadable,         // reading the input failed (an I/O error)
  not_a_table,        // no DBF header: an HTML page, a ZIP, gzip or PDF file, an empty file
  compressed_table,   // a ".dbc" file where a plain DBF table was asked for
  not_whole_table,    // a DBF table shorter than its header declares, to be compressed
  incomplete,         // the input ends before its table does: a download cut short
  damaged,            // bad compressed data, or a table longer than its header declares
  short_table,        // a whole compressed stream that holds fewer records than its header
                      // promises: damage, not a cut download
  checksum_mismatch,  // the table does not match its stored CRC-32
  unverified_repair,  // shows text-mode damage, but no CRC-32 can confirm a repair
  invalid_text,       // text that is not valid in the encoding asked for (a sink's finding)
  changed,            // the input changed while it was read (a sink's finding)
  disk_failure,       // an output could not be written (a full disk, a lost folder)
  output_exists,      // an output appeared meanwhile under the name, and may not be replaced
  too_many_partitions,  // more values of a dataset's partition column than it takes (a sink's finding)
  interrupted,        // stopped by an interrupt; nothing was published
  no_text_mode_damage,  // a text-mode repair asked for a file that does not show the damage
};

// Stable names of the kinds ("checksum_mismatch", ...), for front-ends.
const char* kind_name(OutcomeKind kind);

// A warning about a job that succeeded.
enum class WarningKind {
  repaired,     // text-mode download damage was undone, confirmed by the CRC-32
  plain_table,  // a ".dbc" name held a plain DBF table, taken as it is
};
const char* warning_name(WarningKind kind);

struct JobWarning {
  WarningKind kind;
  std::string message;  // to be read after the input's name, as JobOutcome::message
};

enum class Repair {
  none,          // not tried: the first reading stands
  done,          // the damage was undone and the table matches its CRC-32
  unverifiable,  // undone, the table reads, but there is no CRC-32 to confirm it
  failed,        // undone, the table still fails
};

struct JobOutcome {
  OutcomeKind kind = OutcomeKind::ok;
  // In an analyst's words, to be read after the input's name:
  // "is incomplete: the header promises 4,098 records, the file holds 2,011
  // ...". For disk_failure and output_exists, to be read after the output's
  // name ("could not be written (No space left on device); ..."). Empty for
  // ok. It says what is wrong, not what to do: each front-end adds its own
  // advice (outcome_words() in table/outcome_text.h).
  std::string message;
  std::vector<JobWarning> warnings;
  TableOutcome table;  // of the reading that counts (the repaired one, when repaired)
  Repair repair = Repair::none;
  int system_error = 0;  // errno, for cannot_open, unreadable and disk_failure
  bool succeeded() const { return kind == OutcomeKind::ok; }
  bool repaired() const { return repair == Repair::done; }
};

// A failure of a sink of its own (it could not write, it met text that is not
// valid in its encoding): the kind and the words, as in JobOutcome.
struct SinkFailure {
  OutcomeKind kind = OutcomeKind::ok;
  std::string message;
  int system_error = 0;
  bool failed() const { return kind != OutcomeKind::ok; }
};

// Where the table of a job goes: R columns, a ".dbf" file, CSV, Parquet, the
// ".dbc" writer. The job calls, in this order:
//   start(false)         before the first reading;
//   start(true)          before a second reading (the text-mode repair), only
//                        when can_start_over(); the sink then holds only what
//                        the second reading gives;
//   failure()            after each reading, to learn whether the sink itself
//                        failed (then its failure is the job's outcome);
//   stopped_by_choice()  after a reading that the sink stopped, to learn
//                        whether it stopped because it had all it wanted (a
//                        record limit, a callback's FALSE): the job then
//                        succeeds, and its CRC-32 is not compared;
//   finish()             once, after the reading that succeeded: writes the
//                        output out and publishes it (see sinks/output_stream.h
//                        for a file written into a scratch folder). An
//                        interrupt or a failure never reaches finish(), and a
//                        sink's destructor removes what it had begun.
// A sink that writes what cannot be taken back (standard output) says
// can_start_over() false: the job then settles which reading is right before
// it starts the sink, by decoding without output first when the input shows
// text-mode damage. A sink that can start over until it has handed part of
// the table on (chunks to an R function) is asked again after a failed
// reading: once it cannot, that failure stands.
class JobSink {
 public:
  virtual ~JobSink() = default;
  // The TableSink of a reading (read/table_stream.h; a RecordAssembler over
  // a RecordSink for sinks of records), or nullptr when the sink cannot take
  // the table, with failure() telling why.
  virtual TableSink* start(bool again) = 0;
  virtual bool can_start_over() const = 0;
  virtual SinkFailure failure() const { return SinkFailure{}; }
  virtual bool stopped_by_choice() const { return false; }
  virtual SinkFailure finish() { return SinkFailure{}; }
  // Whether the table is best decoded on a thread of its own while the sink
  // works on the calling thread (read/background_stream.h): for sinks that
  // cost about as much as decoding (R columns, CSV).
  virtual bool decodes_apart() const { return false; }
  // Whether, decoded apart, the table's CRC-32 is best taken on the calling
  // thread too: for sinks that cost well below decoding (a .dbf copy).
  virtual bool checks_apart() const { return false; }
};

// A sink that keeps nothing: the job then checks the table's size and CRC-32
// (dbc verify, the check of a repair).
class DiscardSink final : public JobSink {
 public:
  TableSink* start(bool) override { return &discard_; }
  bool can_start_over() const override { return true; }

 private:
  class Discard final : public TableSink {
   public:
    bool header(const DbfHeader&, const uint8_t*, size_t) override { return true; }
    bool body(const uint8_t*, size_t) override { return true; }
  };
  Discard discard_;
};

// How a job is watched: progress, and whether to go on. going() false stops
// the job at its next step (an interrupt): the outcome is `interrupted`. May
// throw (R's interrupt does, through r_guard.h): the job holds nothing that
// its destructors do not release.
class JobWatch {
 public:
  virtual ~JobWatch() = default;
  virtual bool going() { return true; }
  // Bytes of the input used so far, in the current reading.
  virtual void report(uint64_t input_used) { (void)input_used; }
};

struct JobOptions {
  // detect: a plain table when the file's size is exactly that of its
  // declared table, else ".dbc"; standard input and pipes are ".dbc". dbf:
  // a plain table (a ".dbc" file is then `compressed_table`).
  TableFormat format = TableFormat::detect;
  // Compare the table with its stored CRC-32 (a stored 0 means none). A
  // repair is always compared, whatever this says.
  bool verify = true;
  // Retry through the text-mode repair when a reading fails in a way that
  // the damage causes and the input shows its mark.
  bool repair = true;
  // Read with text-mode damage undone from the start: a repair that an
  // earlier job over the same input settled (JobOutcome::repaired()). Still
  // accepted only by a matching CRC-32.
  bool text_mode_repaired = false;
  // What the plain-table warning says was done ("read", "copied").
  std::string plain_action = "read";
};

// Runs the job on `path`: a file, or "-" for standard input (see
// table/table_source.h; standard input is kept in an anonymous temporary file
// as it is read, so that it can be repaired as a file is).
JobOutcome run_table_job(const std::string& path, const JobOptions& options, JobSink* sink,
                         JobWatch* watch);

}  // namespace quarnelo

#endif
