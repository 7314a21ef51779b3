#include "table_job.h"

#include <sys/stat.h>

#include <memory>

#include "outcome_text.h"
#include "read/background_stream.h"
#include "table_source.h"

namespace quarnelo {

const char* kind_name(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::ok: return "ok";
    case OutcomeKind::cannot_open: return "cannot_open";
    case OutcomeKind::unreadable: return "unreadable";
    case OutcomeKind::not_a_table: return "not_a_table";
    case OutcomeKind::compressed_table: return "compressed_table";
    case OutcomeKind::not_whole_table: return "not_whole_table";
    case OutcomeKind::incomplete: return "incomplete";
    case OutcomeKind::damaged: return "damaged";
    case OutcomeKind::short_table: return "short_table";
    case OutcomeKind::checksum_mismatch: return "checksum_mismatch";
    case OutcomeKind::unverified_repair: return "unverified_repair";
    case OutcomeKind::invalid_text: return "invalid_text";
    case OutcomeKind::changed: return "changed";
    case OutcomeKind::disk_failure: return "disk_failure";
    case OutcomeKind::too_many_partitions: return "too_many_partitions";
    case OutcomeKind::output_exists: return "output_exists";
    case OutcomeKind::interrupted: return "interrupted";
    case OutcomeKind::no_text_mode_damage: return "no_text_mode_damage";
  }
  return "unreadable";
}

const char* warning_name(WarningKind kind) {
  return kind == WarningKind::repaired ? "repaired" : "plain_table";
}

namespace {

// Passes a table on to the sink of a reading, reporting progress and
// stopping when the watch says so.
class WatchedSink final : public TableSink {
 public:
  WatchedSink(TableSink* inner, JobWatch* watch) : inner_(inner), watch_(watch) {}
  bool header(const DbfHeader& header, const uint8_t* raw, size_t size) override {
    return going() && inner_->header(header, raw, size);
  }
  bool body(const uint8_t* data, size_t size) override {
    return going() && inner_->body(data, size);
  }
  bool progress(uint64_t input_used) override {
    watch_->report(input_used);
    return going() && inner_->progress(input_used);
  }
  bool interrupted() const { return interrupted_; }

 private:
  bool going() {
    if (!interrupted_ && !watch_->going()) interrupted_ = true;
    return !interrupted_;
  }
  TableSink* inner_;
  JobWatch* watch_;
  bool interrupted_ = false;
};

// Failures that a download in text mode can cause.
bool repairable(TableStatus status) {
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

// One reading, before it is classified.
struct Reading {
  int open_error = 0;
  bool interrupted = false;
  SinkFailure sink_failure;
  bool chosen_stop = false;  // the sink stopped because it had what it wanted
  TableOutcome table;
  // A reading that did not get as far as its table's end.
  static Reading stopped(int open_error, bool interrupted, const TableOutcome& table) {
    Reading reading;
    reading.open_error = open_error;
    reading.interrupted = interrupted;
    reading.table = table;
    return reading;
  }
  bool table_sound() const {
    return open_error == 0 && !interrupted && !sink_failure.failed() &&
           (table.status == TableStatus::ok || (table.status == TableStatus::stopped && chosen_stop));
  }
};

Reading stopped_reading(const TableOutcome& table) {
  Reading reading;
  reading.interrupted = true;
  reading.table = table;
  return reading;
}

Reading unopened_reading(int error) {
  Reading reading;
  reading.open_error = error;
  return reading;
}

// Where the bytes of a reading come from: the file by its name, or the
// spool of a stream.
struct Origin {
  const std::string* path = nullptr;
  Spool* spool = nullptr;
  Spool* keep_into = nullptr;  // a first reading of a stream, kept as it goes
};

Reading read_once(const Origin& origin, bool undo_text_mode, bool again, TableFormat format, bool verify,
                  JobSink* sink, JobWatch* watch) {
  Reading reading;
  std::unique_ptr<InputFile> input;
  if (origin.spool != nullptr) {
    input = std::make_unique<InputFile>(origin.spool->rewound(), undo_text_mode);
  } else {
    input = std::make_unique<InputFile>(*origin.path, undo_text_mode);
  }
  if (input->source() == nullptr) {
    reading.open_error = input->error();
    return reading;
  }
  ByteSource* source = input->source();
  std::unique_ptr<SpoolingSource> spooling;
  if (origin.keep_into != nullptr) {
    spooling = std::make_unique<SpoolingSource>(source, origin.keep_into);
    source = spooling.get();
  }
  TableSink* target = sink->start(again);
  if (target == nullptr) {
    reading.sink_failure = sink->failure();
    if (!reading.sink_failure.failed()) reading.sink_failure.kind = OutcomeKind::disk_failure;
    return reading;
  }
  WatchedSink watched(target, watch);
  TableOptions options;
  options.format = format;
  options.verify = verify;
  reading.table = sink->decodes_apart()
                      ? stream_table_in_background(source, options, &watched, sink->checks_apart())
                      : stream_table(source, options, &watched);
  reading.interrupted = watched.interrupted() || !watch->going();
  reading.sink_failure = sink->failure();
  reading.chosen_stop = reading.table.status == TableStatus::stopped && sink->stopped_by_choice();
  return reading;
}

// A first reading and what was settled for the job.
struct Job {
  const std::string& path;
  const JobOptions& options;
  JobSink* sink;
  JobWatch* watch;
  bool stream = false;       // standard input or a pipe: read once, kept in a spool
  TableFormat format = TableFormat::detect;  // of every reading
  std::unique_ptr<Spool> spool{};

  bool going() { return watch->going(); }
  Origin origin(bool first) {
    Origin o;
    o.path = &path;
    if (stream && (!first || spool_filled)) o.spool = spool.get();
    if (stream && first && !spool_filled) o.keep_into = spool.get();
    return o;
  }
  bool spool_filled = false;
};

JobOutcome classify(const Reading& reading, const JobOptions& options, uint64_t file_size) {
  JobOutcome outcome;
  outcome.table = reading.table;
  if (reading.interrupted) {
    outcome.kind = OutcomeKind::interrupted;
    outcome.message = "was interrupted";
    return outcome;
  }
  if (reading.open_error != 0) {
    outcome.kind = OutcomeKind::cannot_open;
    outcome.system_error = reading.open_error;
  } else if (reading.sink_failure.failed()) {
    outcome.kind = reading.sink_failure.kind;
    outcome.message = reading.sink_failure.message;
    outcome.system_error = reading.sink_failure.system_error;
    return outcome;
  } else if (reading.table_sound()) {
    return outcome;
  } else {
    outcome.kind = outcome_kind(reading.table, options.format);
    outcome.system_error = reading.table.system_error;
  }
  outcome.message = describe_outcome(outcome, file_size);
  return outcome;
}

// Whether `path` ends in "." and `extension` (three lower-case letters), in
// any case.
bool has_extension(const std::string& path, const char* extension) {
  const size_t n = path.size();
  if (n < 4 || path[n - 4] != '.') return false;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(path[n - 3]) == extension[0] && lower(path[n - 2]) == extension[1] &&
         lower(path[n - 1]) == extension[2];
}

JobOutcome succeed(const Job& job, const Reading& reading, Repair repair) {
  JobOutcome outcome;
  outcome.table = reading.table;
  outcome.repair = repair;
  if (repair == Repair::done) {
    outcome.warnings.push_back(JobWarning{WarningKind::repaired, repair_warning()});
  }
  // A plain table that is read is worth a word only when its name does not
  // say what it is; one that is copied, always.
  if (reading.table.format == TableFormat::dbf && job.options.format != TableFormat::dbf &&
      (job.options.plain_action != "read" || !has_extension(job.path, "dbf") || job.stream)) {
    outcome.warnings.push_back(JobWarning{
        WarningKind::plain_table,
        plain_table_warning(has_extension(job.path, "dbc"), job.options.plain_action)});
  }
  return outcome;
}

// Whether the input shows the mark of text-mode damage: for a stream, once
// the rest of it is in the spool.
bool shows_damage(Job* job, ByteSource* rest) {
  if (job->stream) {
    if (!job->spool_filled) {
      if (rest != nullptr && !job->spool->drain(rest, [job] { return job->going(); })) return false;
      job->spool_filled = true;
    }
    return job->spool->shows_text_mode_damage();
  }
  return file_shows_text_mode_damage(job->path, [job] { return job->going(); });
}

// The undone reading (into `sink`, or a discard sink to settle the question
// first), and whether it is accepted: only a table that matches its stored,
// non-zero CRC-32 is.
Repair judge(Job* job, JobSink* sink, bool again, Reading* undone) {
  *undone = read_once(job->origin(false), true, again, job->format, true, sink, job->watch);
  if (!undone->table_sound()) return Repair::failed;
  if (undone->chosen_stop) {
    // The sink stopped early (a record limit): the CRC-32 is checked by a
    // whole reading without output.
    DiscardSink check;
    const Reading whole = read_once(job->origin(false), true, false, job->format, true, &check,
                                    job->watch);
    if (!whole.table_sound()) return Repair::failed;
    return whole.table.crc_checked ? Repair::done : Repair::unverifiable;
  }
  return undone->table.crc_checked ? Repair::done : Repair::unverifiable;
}

JobOutcome finish(Job* job, const Reading& reading, Repair repair) {
  if (!job->going()) {
    Reading stopped = reading;
    stopped.interrupted = true;
    return classify(stopped, job->options, UNKNOWN_SIZE);
  }
  const SinkFailure finished = job->sink->finish();
  if (finished.failed()) {
    JobOutcome outcome;
    outcome.kind = finished.kind;
    outcome.message = finished.message;
    outcome.system_error = finished.system_error;
    outcome.table = reading.table;
    return outcome;
  }
  return succeed(*job, reading, repair);
}

JobOutcome repair_failed(Job* job, const Reading& first, Repair repair, uint64_t size) {
  JobOutcome outcome = classify(first, job->options, size);
  outcome.repair = repair;
  if (!job->going()) return classify(stopped_reading(first.table), job->options, size);
  if (repair == Repair::unverifiable) {
    outcome.kind = OutcomeKind::unverified_repair;
    outcome.message = unverified_repair_text();
  } else if (repair == Repair::failed) {
    outcome.message += repair_failed_note();
  }
  return outcome;
}

}  // namespace

JobOutcome run_table_job(const std::string& path, const JobOptions& options, JobSink* sink,
                         JobWatch* watch) {
  Job job{path, options, sink, watch, false, options.format, nullptr, false};
  const InputKind kind = examine_input(path);
  job.stream = !kind.regular;
  job.format = job.stream && options.format == TableFormat::detect ? TableFormat::dbc
                                                                   : options.format;
  struct stat status;
  const uint64_t size = !job.stream && stat(path.c_str(), &status) == 0
                            ? static_cast<uint64_t>(status.st_size)
                            : UNKNOWN_SIZE;
  if (job.stream) {
    job.spool = std::make_unique<Spool>();
    if (job.spool->error() != 0) {
      JobOutcome outcome;
      outcome.kind = OutcomeKind::disk_failure;
      outcome.system_error = job.spool->error();
      outcome.message = spool_failure(job.spool->error());
      return outcome;
    }
  }

  if (options.text_mode_repaired) {
    const Reading undone = read_once(job.origin(true), true, false, job.format, true, sink, watch);
    if (!undone.table_sound()) return classify(undone, options, size);
    if (!undone.table.crc_checked && !undone.chosen_stop) {
      return repair_failed(&job, undone, Repair::unverifiable, size);
    }
    return finish(&job, undone, Repair::done);
  }
  if (!sink->can_start_over() && options.repair) {
    // What is written cannot be taken back: settle which reading is right
    // before the sink sees a byte. A stream is kept whole first.
    if (job.stream) {
      InputFile input(path, false);
      if (input.source() == nullptr) {
        return classify(unopened_reading(input.error()), options, size);
      }
      if (!shows_damage(&job, input.source())) {
        if (!job.going()) return classify(stopped_reading(TableOutcome{}), options, size);
        if (input.source()->error() != 0 || job.spool->error() != 0) {
          Reading failed;
          failed.table.status = TableStatus::read_failed;
          failed.table.system_error =
              input.source()->error() != 0 ? input.source()->error() : job.spool->error();
          return classify(failed, options, size);
        }
      }
    }
    if (shows_damage(&job, nullptr)) {
      DiscardSink trial;
      const Reading first = read_once(job.origin(true), false, false, job.format, options.verify,
                                      &trial, watch);
      if (!first.table_sound()) {
        if (first.interrupted || first.open_error != 0 || !repairable(first.table.status)) {
          return classify(first, options, size);
        }
        Reading undone;
        const Repair repair = judge(&job, &trial, false, &undone);
        if (repair != Repair::done) return repair_failed(&job, first, repair, size);
        const Reading repaired =
            read_once(job.origin(false), true, false, job.format, true, sink, watch);
        if (!repaired.table_sound()) return classify(repaired, options, size);
        return finish(&job, repaired, Repair::done);
      }
    }
    const Reading only = read_once(job.origin(true), false, false, job.format, options.verify,
                                   sink, watch);
    if (!only.table_sound()) return classify(only, options, size);
    return finish(&job, only, Repair::none);
  }

  std::unique_ptr<InputFile> rest;
  const Reading first =
      read_once(job.origin(true), false, false, job.format, options.verify, sink, watch);
  if (first.table_sound()) return finish(&job, first, Repair::none);
  if (!options.repair || first.interrupted || first.open_error != 0 ||
      first.sink_failure.failed() || !repairable(first.table.status)) {
    return classify(first, options, size);
  }
  // A sink that has handed on part of the table (a chunk to a callback)
  // cannot take it back: the first reading's failure stands.
  if (!sink->can_start_over()) return classify(first, options, size);
  // The rest of a stream that the first reading left unread is needed to
  // read it again. Standard input is still open where the reading stopped.
  if (job.stream && !job.spool_filled) rest = std::make_unique<InputFile>(path, false);
  if (!shows_damage(&job, rest == nullptr ? nullptr : rest->source())) {
    return classify(first, options, size);
  }
  Reading undone;
  const Repair repair = judge(&job, sink, true, &undone);
  if (repair != Repair::done) {
    if (undone.interrupted) return classify(undone, options, size);
    return repair_failed(&job, first, repair, size);
  }
  return finish(&job, undone, Repair::done);
}

}  // namespace quarnelo
