// Reading tables for R: whole (one file or several into one set of columns),
// in chunks, and the survey that settles what chunks need to know first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "binding_calls.h"
#include "column_filler.h"
#include "outcome_list.h"
#include "r_guard.h"
#include "r_lists.h"
#include "read/background_stream.h"
#include "read/record_assembler.h"
#include "read/table_inspect.h"
#include "read/table_stream.h"
#include "read/table_survey.h"
#include "row_destinations.h"
#include "table_format.h"
#include "table_input.h"

namespace quarnelo {
namespace {

// An implode stream of n bytes decodes to at most about 200 n bytes (a
// longest match at a near distance costs 22 bits), so that a damaged header
// cannot make the reader allocate for more records than the file can hold.
constexpr uint64_t MOST_BYTES_PER_STREAM_BYTE = 200;

// How many records of a file to read: `wanted` rows are made for it (no more
// than the header declares, the file can hold or the limit leaves), and the
// stream stops after `most` records, or goes to its end, so that its check
// value is compared, when the limit does not cut the table short.
struct RecordPlan {
  uint64_t wanted = 0;
  uint64_t most = UINT64_MAX;
};

RecordPlan plan_records(const std::string& path, TableFormat format, bool undo, uint64_t limit) {
  RecordPlan plan;
  TableInput input(path, undo);
  if (input.source() == nullptr) return plan;
  const TableInspection inspection = inspect_table(input.source(), format);
  if (inspection.problem != HeaderProblem::none || inspection.system_error != 0) return plan;
  const DbfHeader& header = inspection.header;
  uint64_t records = header.records;
  if (limit < records) plan.most = limit;
  if (inspection.file_size != UNKNOWN_SIZE && header.record_length != 0) {
    const uint64_t most_bytes = inspection.format == TableFormat::dbf
                                    ? inspection.file_size
                                    : inspection.file_size * MOST_BYTES_PER_STREAM_BYTE;
    records = std::min(records, most_bytes / header.record_length + 1);
  }
  plan.wanted = std::min(records, limit);
  return plan;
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

SEXP flags_vector(const std::vector<bool>& flags) {
  const std::vector<bool>* values = &flags;
  return r_call([values] {
    SEXP vector = Rf_allocVector(LGLSXP, static_cast<R_xlen_t>(values->size()));
    for (size_t i = 0; i < values->size(); i++) LOGICAL(vector)[i] = (*values)[i] ? 1 : 0;
    return vector;
  });
}

const char* stop_name(FillerStop stop) {
  switch (stop) {
    case FillerStop::none: return "none";
    case FillerStop::not_utf8: return "not_utf8";
    case FillerStop::invalid_utf8: return "invalid_utf8";
    case FillerStop::plan_mismatch: return "plan_mismatch";
  }
  return "none";
}

// One file read into a filler, begun again in code page 850 when an "auto"
// read in UTF-8 meets text that is not UTF-8. Fills `info` with the outcome.
struct FileRead {
  TableOutcome outcome;
  bool opened = false;
  bool reached_limit = false;
  uint64_t records = 0;
};

// Decodes the table of `path` with its text-mode damage undone, into
// nothing, and notes in `outcome` whether it matches its CRC-32 (a failure
// of that decoding takes the place of `outcome`).
void confirm_repair(const std::string& path, TableFormat format, TableOutcome* outcome) {
  class Discard final : public TableSink {
   public:
    bool header(const DbfHeader&, const uint8_t*, size_t) override { return true; }
    bool body(const uint8_t*, size_t) override { return true; }
    bool progress(uint64_t) override {
      check_interrupt();
      return true;
    }
  };
  TableInput input(path, true);
  if (input.source() == nullptr) return;
  Discard discard;
  TableOptions options;
  options.format = format;
  options.verify = true;
  const TableOutcome whole = stream_table(input.source(), options, &discard);
  if (whole.status != TableStatus::ok) {
    *outcome = whole;
    return;
  }
  outcome->crc_checked = whole.crc_checked;
  outcome->stored_crc = whole.stored_crc;
  outcome->computed_crc = whole.computed_crc;
}

FileRead read_file(const std::string& path, TableFormat format, bool undo, bool verify,
                   FilePlan plan, bool automatic, uint64_t first_row, uint64_t most,
                   ColumnFiller* filler, NamedList* info) {
  FileRead read;
  for (;;) {
    TableInput input(path, undo);
    if (input.source() == nullptr) {
      add_open_failure(input.error(), info);
      return read;
    }
    read.opened = true;
    filler->start_file(plan, first_row);
    RecordAssembler assembler(filler, most);
    TableOptions options;
    options.format = format;
    options.verify = verify;
    read.outcome = stream_table_in_background(input.source(), options, &assembler);
    read.reached_limit = assembler.reached_limit();
    read.records = assembler.records_delivered();
    if (automatic && plan.check_utf8 && filler->stop_reason() == FillerStop::not_utf8) {
      plan.encoding = TextEncoding::cp850;
      plan.check_utf8 = false;
      continue;
    }
    break;
  }
  if (undo && read.reached_limit && read.outcome.status == TableStatus::stopped) {
    // A repair is accepted only by a matching CRC-32, which a read cut short
    // by n_max does not reach: the repaired table is decoded whole, without
    // output, to compare it.
    confirm_repair(path, format, &read.outcome);
  }
  add_outcome(read.outcome, info);
  add_verdict(read.outcome, format, path, info);
  info->add_string("encoding", encoding_name(filler->encoding()));
  info->add_number("records_read", static_cast<double>(read.records));
  info->add_flag("reached_limit", read.reached_limit);
  info->add_string("filler_stop", stop_name(filler->stop_reason()));
  info->add_raw("bad_text", filler->bad_text());
  info->add("turned_double", flags_vector(filler->integers_turned_double()));
  return read;
}

FilePlan plan_for(const std::vector<int>& fields, const TextDecoding& decoding) {
  FilePlan plan;
  plan.fields = fields;
  plan.encoding = decoding.encoding;
  plan.check_utf8 = decoding.automatic;
  plan.require_utf8 = !decoding.automatic && decoding.encoding == TextEncoding::utf8;
  return plan;
}

bool read_succeeded(const FileRead& read) {
  return read.opened && (read.outcome.status == TableStatus::ok ||
                         (read.outcome.status == TableStatus::stopped && read.reached_limit));
}

}  // namespace

SEXP read_tables(SEXP paths_arg, SEXP formats_arg, SEXP encodings_arg, SEXP undo_arg,
                 SEXP verify_arg, SEXP kinds_arg, SEXP fields_arg, SEXP n_max_arg,
                 SEXP progress_arg) {
  const std::vector<std::string> paths = strings_arg(paths_arg, "paths");
  const std::vector<std::string> formats = strings_arg(formats_arg, "formats");
  const std::vector<std::string> encodings = strings_arg(encodings_arg, "encodings");
  const uint64_t limit = record_limit(n_max_arg);
  const size_t files = paths.size();
  if (formats.size() != files || encodings.size() != files ||
      TYPEOF(undo_arg) != LGLSXP || static_cast<size_t>(XLENGTH(undo_arg)) != files ||
      TYPEOF(verify_arg) != LGLSXP || static_cast<size_t>(XLENGTH(verify_arg)) != files ||
      TYPEOF(fields_arg) != VECSXP || static_cast<size_t>(XLENGTH(fields_arg)) != files) {
    throw RError{"one format, encoding, undo and verify flag and field list is needed for each file"};
  }
  std::vector<OutputColumn> columns = output_columns(kinds_arg);

  // Where each file's rows start.
  std::vector<RecordPlan> plans(files);
  std::vector<uint64_t> first_row(files);
  uint64_t rows = 0;
  for (size_t f = 0; f < files; f++) {
    first_row[f] = rows;
    plans[f] = plan_records(paths[f], format_from_name(formats[f]), LOGICAL(undo_arg)[f] != 0,
                            limit - rows);
    rows += plans[f].wanted;
  }

  WholeDestination destination(columns, rows);
  ProgressTicker ticker(progress_arg);
  ColumnFiller filler(&columns, &destination, &ticker, rows);
  std::vector<std::unique_ptr<NamedList>> infos;
  double input_done = 0;
  for (size_t f = 0; f < files; f++) {
    ticker.set_base(input_done);
    const TextDecoding decoding = decoding_from_name(encodings[f]);
    const std::vector<int> fields =
        ints_arg(VECTOR_ELT(fields_arg, static_cast<R_xlen_t>(f)), "fields");
    infos.push_back(std::make_unique<NamedList>());
    if (first_row[f] == limit) {
      // The records asked for are all read: the file is not opened.
      infos.back()->add_string("status", "skipped");
      continue;
    }
    const FileRead read = read_file(paths[f], format_from_name(formats[f]),
                                    LOGICAL(undo_arg)[f] != 0, LOGICAL(verify_arg)[f] != 0,
                                    plan_for(fields, decoding),
                                    decoding.automatic, first_row[f], plans[f].most, &filler,
                                    infos.back().get());
    input_done += static_cast<double>(read.outcome.input_used);
    if (!read_succeeded(read) || read.records != plans[f].wanted) break;
  }
  ticker.tick(true);

  NamedList result;
  result.add("columns", destination.list());
  std::vector<SEXP> file_lists;
  for (auto& info : infos) file_lists.push_back(info->finish());
  const std::vector<SEXP>* lists = &file_lists;
  result.add("files", r_call([lists] {
    SEXP list = Rf_allocVector(VECSXP, static_cast<R_xlen_t>(lists->size()));
    for (size_t f = 0; f < lists->size(); f++) SET_VECTOR_ELT(list, static_cast<R_xlen_t>(f), (*lists)[f]);
    return list;
  }));
  result.add_number("rows", static_cast<double>(rows));
  return result.finish();
}

SEXP read_chunks(SEXP path_arg, SEXP format_arg, SEXP encoding_arg, SEXP undo_arg,
                 SEXP verify_arg, SEXP kinds_arg, SEXP fields_arg, SEXP n_max_arg,
                 SEXP chunk_size_arg, SEXP callback_arg, SEXP progress_arg) {
  const std::string path = string_arg(path_arg, "path");
  const TableFormat format = format_from_name(string_arg(format_arg, "format"));
  const TextDecoding decoding = decoding_from_name(string_arg(encoding_arg, "encoding"));
  if (decoding.automatic) throw RError{"chunks need the encoding settled beforehand"};
  const bool undo = flag_arg(undo_arg, "undo");
  const bool verify = flag_arg(verify_arg, "verify");
  const uint64_t limit = record_limit(n_max_arg);
  const double chunk_size = number_arg(chunk_size_arg, "chunk_size");
  if (!(chunk_size >= 1)) throw RError{"`chunk_size` must be at least 1"};
  if (!Rf_isFunction(callback_arg)) throw RError{"`callback` must be a function"};
  std::vector<OutputColumn> columns = output_columns(kinds_arg);
  const std::vector<int> fields = ints_arg(fields_arg, "fields");

  const RecordPlan plan = plan_records(path, format, undo, limit);
  const uint64_t rows = plan.wanted;
  ChunkDestination destination(&columns, rows, static_cast<uint64_t>(chunk_size), callback_arg);
  ProgressTicker ticker(progress_arg);
  ColumnFiller filler(&columns, &destination, &ticker,
                      std::min<uint64_t>(rows, static_cast<uint64_t>(chunk_size)));
  NamedList info;
  read_file(path, format, undo, verify, plan_for(fields, decoding), false, 0, plan.most, &filler,
            &info);
  ticker.tick(true);
  info.add_number("rows", static_cast<double>(rows));
  info.add_flag("stopped_by_callback", destination.stopped());
  info.add_number("chunks", static_cast<double>(destination.chunks()));
  return info.finish();
}

namespace {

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

}  // namespace

SEXP survey_table(SEXP path_arg, SEXP format_arg, SEXP undo_arg, SEXP verify_arg,
                  SEXP check_text_arg, SEXP integer_fields_arg, SEXP progress_arg) {
  const std::string path = string_arg(path_arg, "path");
  const TableFormat format = format_from_name(string_arg(format_arg, "format"));
  const bool undo = flag_arg(undo_arg, "undo");
  const bool verify = flag_arg(verify_arg, "verify");
  const bool check_text = flag_arg(check_text_arg, "check_text");
  const std::vector<int> fields = ints_arg(integer_fields_arg, "integer_fields");
  std::vector<uint32_t> integer_fields;
  for (const int field : fields) {
    if (field >= 0) integer_fields.push_back(static_cast<uint32_t>(field));
  }

  NamedList info;
  TableInput input(path, undo);
  if (input.source() == nullptr) {
    add_open_failure(input.error(), &info);
    return info.finish();
  }
  SurveySink survey(check_text, integer_fields);
  ProgressTicker ticker(progress_arg);
  TickingSurvey sink(&survey, &ticker);
  RecordAssembler assembler(&sink);
  TableOptions options;
  options.format = format;
  options.verify = verify;
  const TableOutcome outcome = stream_table(input.source(), options, &assembler);
  ticker.tick(true);
  add_outcome(outcome, &info);
  add_verdict(outcome, format, path, &info);
  info.add_number("records_read", static_cast<double>(assembler.records_delivered()));
  info.add_flag("text_utf8", survey.survey().text_is_utf8);
  const std::vector<uint64_t>* overflow = &survey.survey().integer_overflow_at;
  const std::vector<int>* asked = &fields;
  info.add("integer_overflow_at", r_call([overflow, asked] {
    SEXP at = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(asked->size()));
    for (size_t i = 0; i < asked->size(); i++) {
      const int field = (*asked)[i];
      const uint64_t record =
          field >= 0 && static_cast<size_t>(field) < overflow->size() ? (*overflow)[static_cast<size_t>(field)] : NEVER;
      REAL(at)[i] = record == NEVER ? NA_REAL : static_cast<double>(record) + 1;
    }
    return at;
  }));
  return info.finish();
}

}  // namespace quarnelo
