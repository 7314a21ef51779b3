// Reading tables for R: whole (one file or several into one set of columns),
// or in chunks after a survey that settles what chunks need to know first.
// Each file is read by the table job (table/table_job.h), which decides what
// is wrong with it and whether to read it again with text-mode damage
// undone; R signals the outcome.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding_calls.h"
#include "column_filler.h"
#include "outcome_list.h"
#include "r_guard.h"
#include "r_lists.h"
#include "read/record_assembler.h"
#include "read/table_stream.h"
#include "read/table_survey.h"
#include "row_destinations.h"
#include "table/record_plan.h"
#include "table/table_job.h"
#include "table/table_source.h"
#include "table_format.h"

namespace quarnelo {
namespace {

uint64_t file_byte_size(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

uint64_t record_limit(SEXP n_max) {
  const double value = number_arg(n_max, "n_max");
  if (std::isnan(value) || value < 0) throw RError{"`n_max` must be a number of records"};
  if (value >= 1.8e19) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

std::vector<std::string> strings_arg(SEXP value, const char* name) {
  if (TYPEOF(value) != STRSXP) throw RError{std::string("`") + name + "` must be text"};
  std::vector<std::string> strings;
  for (R_xlen_t i = 0; i < XLENGTH(value); i++) {
    SEXP element = STRING_ELT(value, i);
    if (element == NA_STRING) throw RError{std::string("`") + name + "` holds NA"};
    strings.emplace_back(CHAR(element), static_cast<size_t>(LENGTH(element)));
  }
  return strings;
}

std::vector<int> ints_arg(SEXP value, const char* name) {
  if (TYPEOF(value) != INTSXP) throw RError{std::string("`") + name + "` must be integers"};
  return std::vector<int>(INTEGER(value), INTEGER(value) + XLENGTH(value));
}

std::vector<OutputColumn> output_columns(SEXP kinds) {
  const std::vector<std::string> names = strings_arg(kinds, "kinds");
  std::vector<OutputColumn> columns(names.size());
  for (size_t j = 0; j < names.size(); j++) columns[j].kind = kind_from_name(names[j]);
  return columns;
}

// The job's sink over a ColumnFiller: every reading of the table (the
// first, and the one with text-mode damage undone) fills the same rows.
class ColumnSink final : public JobSink {
 public:
  // `restartable` tells whether the rows filled so far may still be taken
  // back (chunks handed to R may not); `chosen_stop` whether the destination
  // asked to stop (a callback's FALSE).
  ColumnSink(ColumnFiller* filler, const FilePlan& plan, uint64_t first_row, uint64_t most,
             std::function<bool()> restartable, std::function<bool()> chosen_stop)
      : filler_(filler), plan_(plan), first_row_(first_row), most_(most),
        restartable_(std::move(restartable)), chosen_stop_(std::move(chosen_stop)) {}
  TableSink* start(bool) override {
    filler_->start_file(plan_, first_row_);
    assembler_ = std::make_unique<RecordAssembler>(filler_, most_);
    return assembler_.get();
  }
  bool can_start_over() const override { return restartable_(); }
  SinkFailure failure() const override {
    SinkFailure failure;
    switch (filler_->stop_reason()) {
      case FillerStop::invalid_utf8:
        failure.kind = OutcomeKind::invalid_text;
        failure.message = "holds text that is not valid UTF-8";
        break;
      case FillerStop::plan_mismatch:
        failure.kind = OutcomeKind::changed;
        failure.message = "changed while it was being read";
        break;
      case FillerStop::none:
      case FillerStop::not_utf8:
        break;
    }
    return failure;
  }
  // A record limit reached, or text that is not UTF-8 in an "auto" read,
  // which is begun again in code page 850.
  bool stopped_by_choice() const override {
    return assembler_ != nullptr &&
           (assembler_->reached_limit() || filler_->stop_reason() == FillerStop::not_utf8 ||
            chosen_stop_());
  }
  bool decodes_apart() const override { return true; }
  uint64_t records() const { return assembler_ == nullptr ? 0 : assembler_->records_delivered(); }

 private:
  ColumnFiller* filler_;
  FilePlan plan_;
  uint64_t first_row_;
  uint64_t most_;
  std::function<bool()> restartable_;
  std::function<bool()> chosen_stop_;
  std::unique_ptr<RecordAssembler> assembler_;
};

FilePlan plan_for(const std::vector<int>& fields, const TextDecoding& decoding) {
  FilePlan plan;
  plan.fields = fields;
  plan.encoding = decoding.encoding;
  plan.check_utf8 = decoding.automatic;
  plan.require_utf8 = !decoding.automatic && decoding.encoding == TextEncoding::utf8;
  return plan;
}

// One file read by the table job into a filler, begun again in code page
// 850 when an "auto" read in UTF-8 meets text that is not UTF-8 (with the
// repair that the first job settled, if any).
struct FileRead {
  JobOutcome outcome;
  uint64_t records = 0;
  TextEncoding encoding = TextEncoding::utf8;
};

FileRead read_file(const std::string& path, JobOptions options, FilePlan plan, uint64_t first_row,
                   uint64_t most, ColumnFiller* filler, RWatch* watch,
                   const std::function<bool()>& restartable,
                   const std::function<bool()>& chosen_stop) {
  FileRead read;
  for (;;) {
    ColumnSink sink(filler, plan, first_row, most, restartable, chosen_stop);
    read.outcome = run_table_job(path, options, &sink, watch);
    read.records = sink.records();
    if (read.outcome.succeeded() && plan.check_utf8 &&
        filler->stop_reason() == FillerStop::not_utf8) {
      plan.encoding = TextEncoding::cp850;
      plan.check_utf8 = false;
      options.text_mode_repaired = read.outcome.repaired();
      continue;
    }
    break;
  }
  // R's interrupt, once the job has let go of everything.
  if (read.outcome.kind == OutcomeKind::interrupted) check_interrupt();
  read.encoding = plan.encoding;
  return read;
}

void add_file_read(const FileRead& read, ColumnFiller* filler, NamedList* info) {
  add_job_outcome(read.outcome, info);
  info->add_string("encoding", encoding_name(read.encoding));
  info->add_number("records_read", static_cast<double>(read.records));
  info->add_raw("bad_text", filler->bad_text());
}

// Surveys a table, reporting progress and interrupts as a read does.
class TickingSurvey final : public RecordSink {
 public:
  TickingSurvey(SurveySink* survey, ProgressTicker* ticker) : survey_(survey), ticker_(ticker) {}
  bool header(const DbfHeader& header) override { return survey_->header(header); }
  bool records(const uint8_t* data, size_t count, uint64_t first) override {
    const bool go_on = survey_->records(data, count, first);
    ticker_->tick();
    return go_on;
  }
  bool progress(uint64_t input_used) override {
    ticker_->input_used(input_used);
    ticker_->tick();
    return true;
  }

 private:
  SurveySink* survey_;
  ProgressTicker* ticker_;
};

// The job's sink of a survey: it keeps nothing, and can always start over.
class SurveyJobSink final : public JobSink {
 public:
  SurveyJobSink(bool check_text, const std::vector<uint32_t>& integer_fields,
                ProgressTicker* ticker)
      : check_text_(check_text), integer_fields_(integer_fields), ticker_(ticker) {}
  TableSink* start(bool) override {
    survey_ = std::make_unique<SurveySink>(check_text_, integer_fields_);
    ticking_ = std::make_unique<TickingSurvey>(survey_.get(), ticker_);
    assembler_ = std::make_unique<RecordAssembler>(ticking_.get());
    return assembler_.get();
  }
  bool can_start_over() const override { return true; }
  const TableSurvey& survey() const { return survey_->survey(); }

 private:
  bool check_text_;
  std::vector<uint32_t> integer_fields_;
  ProgressTicker* ticker_;
  std::unique_ptr<SurveySink> survey_;
  std::unique_ptr<TickingSurvey> ticking_;
  std::unique_ptr<RecordAssembler> assembler_;
};

SEXP list_of(const std::vector<SEXP>& elements) {
  const std::vector<SEXP>* lists = &elements;
  return r_call([lists] {
    SEXP list = Rf_allocVector(VECSXP, static_cast<R_xlen_t>(lists->size()));
    for (size_t f = 0; f < lists->size(); f++) {
      SET_VECTOR_ELT(list, static_cast<R_xlen_t>(f), (*lists)[f]);
    }
    return list;
  });
}

}  // namespace

SEXP read_tables(SEXP paths_arg, SEXP formats_arg, SEXP encodings_arg, SEXP verify_arg,
                 SEXP kinds_arg, SEXP fields_arg, SEXP n_max_arg, SEXP progress_arg) {
  const std::vector<std::string> paths = strings_arg(paths_arg, "paths");
  const std::vector<std::string> formats = strings_arg(formats_arg, "formats");
  const std::vector<std::string> encodings = strings_arg(encodings_arg, "encodings");
  const bool verify = flag_arg(verify_arg, "verify");
  const uint64_t limit = record_limit(n_max_arg);
  const size_t files = paths.size();
  if (formats.size() != files || encodings.size() != files ||
      TYPEOF(fields_arg) != VECSXP || static_cast<size_t>(XLENGTH(fields_arg)) != files) {
    throw RError{"one format, encoding and field list is needed for each file"};
  }
  std::vector<OutputColumn> columns = output_columns(kinds_arg);

  // Where each file's rows start.
  std::vector<RecordPlan> plans(files);
  std::vector<uint64_t> first_row(files);
  uint64_t rows = 0;
  for (size_t f = 0; f < files; f++) {
    first_row[f] = rows;
    plans[f] = plan_records(paths[f], format_from_name(formats[f]), limit - rows);
    rows += plans[f].wanted;
  }

  WholeDestination destination(columns, rows);
  ProgressTicker ticker(progress_arg);
  RWatch watch(nullptr);
  ColumnFiller filler(&columns, &destination, &ticker, rows);
  std::vector<std::unique_ptr<NamedList>> infos;
  double input_done = 0;
  const auto always = [] { return true; };
  const auto never = [] { return false; };
  for (size_t f = 0; f < files; f++) {
    ticker.set_base(input_done);
    const TextDecoding decoding = decoding_from_name(encodings[f]);
    const std::vector<int> fields =
        ints_arg(VECTOR_ELT(fields_arg, static_cast<R_xlen_t>(f)), "fields");
    infos.push_back(std::make_unique<NamedList>());
    if (first_row[f] == limit) {
      // The records asked for are all read: the file is not opened.
      add_job_outcome(JobOutcome{}, infos.back().get());
      continue;
    }
    JobOptions options;
    options.format = format_from_name(formats[f]);
    options.verify = verify;
    const FileRead read = read_file(paths[f], options, plan_for(fields, decoding), first_row[f],
                                    plans[f].most, &filler, &watch, always, never);
    add_file_read(read, &filler, infos.back().get());
    input_done += static_cast<double>(read.outcome.table.input_used);
    if (!read.outcome.succeeded() || read.records != plans[f].wanted) break;
  }
  ticker.tick(true);

  NamedList result;
  result.add("columns", destination.list());
  std::vector<SEXP> file_lists;
  for (auto& info : infos) file_lists.push_back(info->finish());
  result.add("files", list_of(file_lists));
  result.add_number("rows", static_cast<double>(rows));
  return result.finish();
}

SEXP read_chunks(SEXP path_arg, SEXP format_arg, SEXP encoding_arg, SEXP verify_arg,
                 SEXP kinds_arg, SEXP fields_arg, SEXP n_max_arg, SEXP chunk_size_arg,
                 SEXP callback_arg, SEXP settle_arg, SEXP progress_arg) {
  const std::string path = string_arg(path_arg, "path");
  const TableFormat format = format_from_name(string_arg(format_arg, "format"));
  const TextDecoding decoding = decoding_from_name(string_arg(encoding_arg, "encoding"));
  const bool verify = flag_arg(verify_arg, "verify");
  const uint64_t limit = record_limit(n_max_arg);
  const double chunk_size = number_arg(chunk_size_arg, "chunk_size");
  if (!(chunk_size >= 1)) throw RError{"`chunk_size` must be at least 1"};
  if (!Rf_isFunction(callback_arg)) throw RError{"`callback` must be a function"};
  if (!Rf_isFunction(settle_arg)) throw RError{"`settle` must be a function"};
  std::vector<OutputColumn> columns = output_columns(kinds_arg);
  const std::vector<int> fields = ints_arg(fields_arg, "fields");

  JobOptions options;
  options.format = format;
  options.verify = verify;
  ProgressTicker ticker(progress_arg);
  RWatch watch(nullptr);
  NamedList info;

  // What the chunks must know of the whole table first: whether its text is
  // UTF-8 (for "auto", with text columns) and which integer columns turn
  // into doubles. The survey's job settles the repair for the chunks' too.
  std::vector<uint32_t> integer_fields;
  bool check_text = false;
  for (size_t j = 0; j < columns.size() && j < fields.size(); j++) {
    if (fields[j] < 0) continue;
    if (columns[j].kind == ColumnKind::integer) {
      integer_fields.push_back(static_cast<uint32_t>(fields[j]));
    }
    if (columns[j].kind == ColumnKind::text && decoding.automatic) check_text = true;
  }
  TextEncoding encoding = decoding.automatic ? TextEncoding::utf8 : decoding.encoding;
  const bool surveyed = check_text || !integer_fields.empty();
  if (surveyed) {
    const uint64_t size = file_byte_size(path);
    ticker.set_base(0, 0.5);
    SurveyJobSink survey(check_text, integer_fields, &ticker);
    const JobOutcome outcome = run_table_job(path, options, &survey, &watch);
    if (outcome.kind == OutcomeKind::interrupted) check_interrupt();
    if (!outcome.succeeded()) {
      add_job_outcome(outcome, &info);
      return info.finish();
    }
    options.text_mode_repaired = outcome.repaired();
    if (check_text && !survey.survey().text_is_utf8) encoding = TextEncoding::cp850;
    const std::vector<uint64_t>& overflow = survey.survey().integer_overflow_at;
    for (size_t j = 0; j < columns.size() && j < fields.size(); j++) {
      const int field = fields[j];
      if (columns[j].kind == ColumnKind::integer && field >= 0 &&
          static_cast<size_t>(field) < overflow.size() &&
          overflow[static_cast<size_t>(field)] != NEVER) {
        columns[j].kind = ColumnKind::number;
      }
    }
    ticker.set_base(static_cast<double>(size) / 2, 0.5);
  }
  // The plan of every chunk, as R builds them: the encoding and the kinds.
  {
    ProtectScope protect;
    SEXP kinds = protect(r_call([&columns] {
      SEXP names = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(columns.size())));
      for (size_t j = 0; j < columns.size(); j++) {
        SET_STRING_ELT(names, static_cast<R_xlen_t>(j), Rf_mkChar(describe(columns[j].kind)));
      }
      UNPROTECT(1);
      return names;
    }));
    SEXP settle = settle_arg;
    const char* used = encoding_name(encoding);
    r_call([settle, used, kinds] {
      SEXP call = PROTECT(Rf_lang3(settle, Rf_mkString(used), kinds));
      Rf_eval(call, R_GlobalEnv);
      UNPROTECT(1);
      return R_NilValue;
    });
  }

  const RecordPlan plan = plan_records(path, format, limit);
  const uint64_t rows = plan.wanted;
  ChunkDestination destination(&columns, rows, static_cast<uint64_t>(chunk_size), callback_arg);
  ColumnFiller filler(&columns, &destination, &ticker,
                      std::min<uint64_t>(rows, static_cast<uint64_t>(chunk_size)));
  FilePlan file_plan = plan_for(fields, TextDecoding{false, encoding});
  const FileRead read = read_file(
      path, options, file_plan, 0, plan.most, &filler, &watch,
      [&destination] { return destination.chunks() == 0; },
      [&destination] { return destination.stopped(); });
  ticker.tick(true);
  add_file_read(read, &filler, &info);
  info.add_number("rows", static_cast<double>(rows));
  info.add_number("chunks", static_cast<double>(destination.chunks()));
  return info.finish();
}

}  // namespace quarnelo
