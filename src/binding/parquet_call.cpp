// qio_write_parquet: one table into a Parquet file in one pass
// (parquet/record_columns.h feeding parquet/parquet_writer.h). The file is
// written again from its start only when a column's type must widen (a
// value written with an exponent or as "inf" in an integer field) or when
// "auto" text turns to code page 850 after non-ASCII text was written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binding_calls.h"
#include "column_filler.h"
#include "outcome_list.h"
#include "parquet/parquet_writer.h"
#include "parquet/record_columns.h"
#include "r_guard.h"
#include "r_lists.h"
#include "read/background_stream.h"
#include "read/record_assembler.h"
#include "table_format.h"
#include "table_input.h"

namespace quarnelo {
namespace {

std::vector<std::string> text_vector(SEXP value, const char* name) {
  if (TYPEOF(value) != STRSXP) throw RError{std::string("`") + name + "` must be text"};
  std::vector<std::string> out;
  for (R_xlen_t i = 0; i < XLENGTH(value); i++) {
    SEXP element = STRING_ELT(value, i);
    out.emplace_back(element == NA_STRING ? "" : CHAR(element));
  }
  return out;
}

ParquetType type_from_name(const std::string& name) {
  for (const ParquetType type : {ParquetType::int32, ParquetType::int64, ParquetType::float64,
                                 ParquetType::date, ParquetType::boolean, ParquetType::text}) {
    if (name == describe(type)) return type;
  }
  throw RError{"unknown Parquet type " + name};
}

// Progress and interrupts, as a read reports them.
class TickingRecords final : public RecordSink {
 public:
  TickingRecords(RecordSink* sink, ProgressTicker* ticker) : sink_(sink), ticker_(ticker) {}
  bool header(const DbfHeader& header) override { return sink_->header(header); }
  bool records(const uint8_t* data, size_t count, uint64_t first) override {
    const bool go_on = sink_->records(data, count, first);
    ticker_->tick();
    return go_on;
  }
  bool progress(uint64_t input_used) override {
    ticker_->input_used(input_used);
    ticker_->tick();
    return true;
  }

 private:
  RecordSink* sink_;
  ProgressTicker* ticker_;
};

const char* stop_name(ColumnsStop stop) {
  switch (stop) {
    case ColumnsStop::none: return "none";
    case ColumnsStop::widen: return "widen";
    case ColumnsStop::not_utf8: return "not_utf8";
    case ColumnsStop::invalid_utf8: return "invalid_utf8";
    case ColumnsStop::write_failed: return "write_failed";
    case ColumnsStop::plan_mismatch: return "plan_mismatch";
  }
  return "none";
}

std::string header_date(const DbfHeader& header) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1900 + header.update_year,
                header.update_month, header.update_day);
  return date;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

SEXP write_parquet(SEXP path_arg, SEXP encoding_arg, SEXP undo_arg, SEXP verify_arg,
                   SEXP names_arg, SEXP names_cp850_arg, SEXP types_arg, SEXP fields_arg,
                   SEXP row_group_arg, SEXP source_name_arg, SEXP progress_arg, SEXP output_arg) {
  const std::string path = string_arg(path_arg, "path");
  TextDecoding decoding = decoding_from_name(string_arg(encoding_arg, "encoding"));
  const bool undo = flag_arg(undo_arg, "undo");
  const bool verify = flag_arg(verify_arg, "verify");
  const std::vector<std::string> names = text_vector(names_arg, "names");
  const std::vector<std::string> names_cp850 = text_vector(names_cp850_arg, "names_cp850");
  const std::vector<std::string> type_names = text_vector(types_arg, "types");
  if (TYPEOF(fields_arg) != INTSXP || static_cast<size_t>(XLENGTH(fields_arg)) != names.size() ||
      type_names.size() != names.size() || names_cp850.size() != names.size()) {
    throw RError{"one name, type and field is needed for each column"};
  }
  const double row_group = number_arg(row_group_arg, "row_group");
  if (!(row_group >= 1)) throw RError{"`row_group` must be at least 1"};
  const std::string source_name = string_arg(source_name_arg, "source_name");
  const std::string output = string_arg(output_arg, "output");

  std::vector<ParquetType> types;
  for (const std::string& name : type_names) types.push_back(type_from_name(name));
  ProgressTicker ticker(progress_arg);
  NamedList info;
  TableOutcome outcome;
  std::unique_ptr<RecordColumns> columns;
  uint64_t records = 0;
  std::string problem;
  bool write_failed = false;
  for (;;) {
    TableInput input(path, undo);
    if (input.source() == nullptr) {
      add_open_failure(input.error(), &info);
      return info.finish();
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(output.c_str(), "wb"));
    if (!file) {
      write_failed = true;
      problem = std::strerror(errno);
      break;
    }
    std::vector<ParquetField> fields;
    std::vector<ColumnSource> sources;
    for (size_t j = 0; j < names.size(); j++) {
      fields.push_back(ParquetField{names[j], types[j]});
      sources.push_back(ColumnSource{types[j], INTEGER(fields_arg)[j]});
    }
    ParquetOptions options;
    options.row_group_rows = static_cast<uint64_t>(row_group);
    ParquetWriter writer(file.get(), std::move(fields), options);
    columns = std::make_unique<RecordColumns>(&writer, sources, decoding.encoding, decoding.automatic,
                                              !decoding.automatic && decoding.encoding == TextEncoding::utf8);
    TickingRecords ticking(columns.get(), &ticker);
    RecordAssembler assembler(&ticking);
    TableOptions table_options;
    table_options.verify = verify;
    outcome = stream_table_in_background(input.source(), table_options, &assembler);
    records = assembler.records_delivered();
    if (columns->stop() == ColumnsStop::widen) {
      types[columns->widen_column()] = columns->widen_to();
      continue;
    }
    if (columns->stop() == ColumnsStop::not_utf8) {
      decoding = TextDecoding{false, TextEncoding::cp850};
      continue;
    }
    if (columns->stop() == ColumnsStop::write_failed) {
      write_failed = true;
      problem = writer.problem();
      break;
    }
    if (outcome.status != TableStatus::ok) break;
    if (columns->encoding() == TextEncoding::cp850 && decoding.automatic) writer.rename(names_cp850);
    writer.add_metadata("quarnelo.source", source_name);
    if (outcome.format == TableFormat::dbc) writer.add_metadata("quarnelo.source_crc32", hex32(outcome.stored_crc));
    writer.add_metadata("quarnelo.source_date", header_date(outcome.header));
    if (!writer.finish()) {
      write_failed = true;
      problem = writer.problem();
    } else if (std::fclose(file.release()) != 0) {
      write_failed = true;
      problem = std::strerror(errno);
    }
    break;
  }
  ticker.tick(true);
  add_outcome(outcome, &info);
  add_verdict(outcome, TableFormat::detect, path, &info);
  info.add_string("encoding", encoding_name(columns ? columns->encoding() : decoding.encoding));
  info.add_number("records_read", static_cast<double>(records));
  info.add_string("filler_stop", columns ? stop_name(columns->stop()) : "none");
  info.add_raw("bad_text", columns ? columns->bad_text() : std::string());
  info.add_flag("write_failed", write_failed);
  info.add_string("problem", problem);
  std::vector<std::string> final_types;
  for (const ParquetType type : types) final_types.emplace_back(describe(type));
  const std::vector<std::string>* held = &final_types;
  info.add("types", r_call([held] {
    SEXP vector = Rf_allocVector(STRSXP, static_cast<R_xlen_t>(held->size()));
    for (size_t j = 0; j < held->size(); j++) {
      SET_STRING_ELT(vector, static_cast<R_xlen_t>(j), Rf_mkChar((*held)[j].c_str()));
    }
    return vector;
  }));
  return info.finish();
}

}  // namespace quarnelo
