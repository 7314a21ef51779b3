// Reading tables for R: whole (one file or several into one set of columns),
// or in chunks, in one pass where the header leaves nothing to settle first.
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
#include "parquet/record_columns.h"
#include "r_guard.h"
#include "r_lists.h"
#include "read/record_assembler.h"
#include "read/table_stream.h"
#include "read/table_survey.h"
#include "row_destinations.h"
#include "table/record_plan.h"
#include "table/table_job.h"
#include "table/survey_job.h"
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
  // asked to stop (a callback's FALSE). Records reach the filler through
  // `front` when it is given (which hands them on to the filler).
  ColumnSink(ColumnFiller* filler, const FilePlan& plan, uint64_t first_row, uint64_t most,
             std::function<bool()> restartable, std::function<bool()> chosen_stop,
             RecordSink* front = nullptr)
      : filler_(filler), plan_(plan), first_row_(first_row), most_(most),
        restartable_(std::move(restartable)), chosen_stop_(std::move(chosen_stop)),
        front_(front) {}
  TableSink* start(bool) override {
    filler_->start_file(plan_, first_row_);
    assembler_ = std::make_unique<RecordAssembler>(front_ != nullptr ? front_ : filler_, most_);
    return assembler_.get();
  }
  bool can_start_over() const override { return restartable_(); }
  SinkFailure failure() const override { return fill_failure(filler_->stop_reason()); }
  // A record limit reached, or text that is not UTF-8 in an "auto" read,
  // which is begun again in code page 850.
  bool stopped_by_choice() const override {
    return assembler_ != nullptr &&
           (assembler_->reached_limit() || filler_->stop_reason() == FillStop::not_utf8 ||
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
  RecordSink* front_;
  std::unique_ptr<RecordAssembler> assembler_;
};

// One file read by the table job into a filler, begun again in code page
// 850 when an "auto" read in UTF-8 meets text that is not UTF-8 (with the
// repair that the first job settled, if any).
struct FileRead {
  JobOutcome outcome;
  uint64_t records = 0;
  TextEncoding encoding = TextEncoding::utf8;
};

FileRead read_file(const std::string& path, const JobOptions& options, const FilePlan& plan,
                   uint64_t first_row,
                   uint64_t most, ColumnFiller* filler, RWatch* watch,
                   const std::function<bool()>& restartable,
                   const std::function<bool()>& chosen_stop, RecordSink* front = nullptr) {
  FileRead read;
  read.outcome = read_planned(plan, options, [&](const FilePlan& planned, const JobOptions& asked) {
    ColumnSink sink(filler, planned, first_row, most, restartable, chosen_stop, front);
    PlannedReading reading{run_table_job(path, asked, &sink, watch)};
    read.records = sink.records();
    reading.not_utf8 = filler->stop_reason() == FillStop::not_utf8;
    return reading;
  });
  // R's interrupt, once the job has let go of everything.
  if (read.outcome.kind == OutcomeKind::interrupted) check_interrupt();
  // The filler's: an "auto" read whose earlier text was all ASCII goes on in
  // code page 850 without starting again.
  read.encoding = filler->encoding();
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
  TickingSurvey(RecordSink* survey, ProgressTicker* ticker) : survey_(survey), ticker_(ticker) {}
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
  RecordSink* survey_;
  ProgressTicker* ticker_;
};

SurveyJobSink::Front ticking(ProgressTicker* ticker) {
  return [ticker](RecordSink* survey) { return std::make_unique<TickingSurvey>(survey, ticker); };
}

// Settles "auto" for a chunked read as its records arrive, by the rules of
// AutoEncoding, before the filler (which follows the same rules) takes them.
// While all text is ASCII nothing needs settling; text that is not UTF-8
// coming first settles code page 850, to which the filler turns without
// starting again. Text beyond ASCII that is UTF-8 would be handed over as
// UTF-8 while a later value could still make the whole table code page 850:
// before the first block that holds such text reaches a chunk, a survey of
// the whole table settles it. When the table is not UTF-8 the reading begins
// again in code page 850; every chunk handed over until then held only
// ASCII text, which reads the same in both.
class AutoSettler final : public RecordSink {
 public:
  // `survey` surveys the whole table's text: false when the survey failed,
  // else *utf8 tells whether all of it is UTF-8.
  using Survey = std::function<bool(bool* utf8)>;
  AutoSettler(RecordSink* next, Survey survey) : next_(next), survey_(std::move(survey)) {}

  bool header(const DbfHeader& header) override {
    record_length_ = header.record_length;
    text_fields_ = text_field_slices(header);
    auto_ = AutoEncoding();
    settled_ = false;
    verdict_ = Verdict::none;
    return next_->header(header);
  }
  bool records(const uint8_t* data, size_t count, uint64_t first) override {
    if (!settled_ && !settle(data, count)) return false;
    return next_->records(data, count, first);
  }
  bool progress(uint64_t input_used) override { return next_->progress(input_used); }

  // Whether the settler stopped the reading: to begin again in code page
  // 850, or because the survey failed.
  bool stopped() const { return verdict_ != Verdict::none; }
  bool begins_again() const { return verdict_ == Verdict::cp850_again; }
  bool survey_failed() const { return verdict_ == Verdict::survey_failed; }

 private:
  enum class Verdict { none, cp850_again, survey_failed };

  bool settle(const uint8_t* data, size_t count) {
    // Non-ASCII UTF-8 text, then text that is not, within this one block.
    if (auto_.check(data, count, record_length_, text_fields_) ==
        AutoEncoding::Step::start_again) {
      verdict_ = Verdict::cp850_again;
      return false;
    }
    if (auto_.encoding() != TextEncoding::utf8) {
      settled_ = true;
    } else if (auto_.read_non_ascii()) {
      bool utf8 = true;
      if (!survey_(&utf8)) {
        verdict_ = Verdict::survey_failed;
        return false;
      }
      if (!utf8) {
        verdict_ = Verdict::cp850_again;
        return false;
      }
      settled_ = true;
    }
    return true;
  }

  RecordSink* next_;
  Survey survey_;
  uint32_t record_length_ = 0;
  std::vector<FieldSlice> text_fields_;
  AutoEncoding auto_;
  bool settled_ = false;
  Verdict verdict_ = Verdict::none;
};

// What a chunked read must know of the whole table before its first chunk
// is handed over. An integer field of INT32_FIELD_WIDTH characters or fewer
// holds no value beyond R's integers unless it is written with an exponent,
// as "inf" or the like: such a column turns into doubles from the chunk that
// holds the value (R warns). Only wider integer fields are surveyed first,
// with the text of an "auto" read then too; field names beyond ASCII (in
// every chunk) have the text surveyed first; other "auto" reads settle as
// they go (AutoSettler). When the header cannot be read, every integer
// field counts as wide: the survey's job then says what is wrong.
struct ChunkNeeds {
  std::vector<uint32_t> wide_fields;  // integer fields that may turn into doubles
  bool check_text = false;            // "auto" with text columns selected
  bool names_ascii = false;
};

ChunkNeeds chunk_needs(const std::string& path, TableFormat format,
                       const std::vector<OutputColumn>& columns, const std::vector<int>& fields,
                       const TextDecoding& decoding) {
  const InputInspection found = inspect_input(path, format);
  const bool header_known = found.open_error == 0 &&
                            found.table.problem == HeaderProblem::none &&
                            found.table.system_error == 0;
  const std::vector<DbfField>& header_fields = found.table.header.fields;
  ChunkNeeds needs;
  bool text_selected = false;
  for (size_t j = 0; j < columns.size() && j < fields.size(); j++) {
    if (fields[j] < 0) continue;
    const size_t field = static_cast<size_t>(fields[j]);
    const bool narrow = header_known && field < header_fields.size() &&
                        header_fields[field].length <= INT32_FIELD_WIDTH;
    if (columns[j].kind == ColumnKind::integer && !narrow) {
      needs.wide_fields.push_back(static_cast<uint32_t>(field));
    }
    if (columns[j].kind == ColumnKind::text) text_selected = true;
  }
  needs.check_text = decoding.automatic && text_selected;
  needs.names_ascii = header_known;
  for (const DbfField& field : header_fields) {
    const auto* name = reinterpret_cast<const uint8_t*>(field.name.data());
    needs.names_ascii = needs.names_ascii && is_ascii(name, field.name.size());
  }
  return needs;
}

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
    const FileRead read = read_file(paths[f], options, plan_file(fields, decoding), first_row[f],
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

  const ChunkNeeds needs = chunk_needs(path, format, columns, fields, decoding);
  const std::vector<uint32_t>& wide_fields = needs.wide_fields;
  const bool check_text = needs.check_text;
  TextEncoding encoding = decoding.automatic ? TextEncoding::utf8 : decoding.encoding;
  bool text_settled = !check_text;
  if (!wide_fields.empty() || (check_text && !needs.names_ascii)) {
    const uint64_t size = file_byte_size(path);
    ticker.set_base(0, 0.5);
    SurveyJobSink survey(check_text, wide_fields, ticking(&ticker));
    const JobOutcome outcome = run_table_job(path, options, &survey, &watch);
    if (outcome.kind == OutcomeKind::interrupted) check_interrupt();
    if (!outcome.succeeded()) {
      add_job_outcome(outcome, &info);
      return info.finish();
    }
    options.text_mode_repaired = outcome.repaired();
    if (check_text && !survey.survey().text_is_utf8) encoding = TextEncoding::cp850;
    text_settled = true;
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
  // The plan of every chunk, as R builds them: the encoding (as far as it is
  // settled: names are ASCII when it is not) and the kinds.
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
  // The survey of "auto" text, when the settler asks for one: it reports no
  // progress of its own, and lets R's interrupt through.
  JobOutcome survey_outcome;
  ProgressTicker quiet(R_NilValue);
  AutoSettler settler(&filler, [&](bool* utf8) {
    SurveyJobSink survey(true, {}, ticking(&quiet));
    survey_outcome = run_table_job(path, options, &survey, &watch);
    if (!survey_outcome.succeeded()) return false;
    *utf8 = survey.survey().text_is_utf8;
    return true;
  });
  FilePlan file_plan =
      plan_file(fields, text_settled ? TextDecoding{false, encoding} : decoding);
  RecordSink* front = text_settled ? nullptr : &settler;
  FileRead read;
  for (;;) {
    read = read_file(
        path, options, file_plan, 0, plan.most, &filler, &watch,
        [&destination] { return !destination.handed_any(); },
        [&destination, &settler, &front] {
          return destination.stopped() || (front != nullptr && settler.stopped());
        },
        front);
    if (front != nullptr && settler.survey_failed()) {
      if (survey_outcome.kind == OutcomeKind::interrupted) check_interrupt();
      read.outcome = survey_outcome;
    } else if (front != nullptr && settler.begins_again() && read.outcome.succeeded()) {
      file_plan = plan_file(fields, TextDecoding{false, TextEncoding::cp850});
      front = nullptr;
      options.text_mode_repaired = read.outcome.repaired();
      destination.start_over();
      continue;
    }
    break;
  }
  ticker.tick(true);
  add_file_read(read, &filler, &info);
  info.add_number("rows", static_cast<double>(rows));
  info.add_number("chunks", static_cast<double>(destination.chunks()));
  return info.finish();
}

}  // namespace quarnelo
