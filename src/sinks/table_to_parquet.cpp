#include "table_to_parquet.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/output_paths.h"
#include "files/scratch.h"
#include "output_stream.h"
#include "read/record_assembler.h"
#include "read/table_inspect.h"
#include "table/outcome_text.h"
#include "table/table_source.h"

namespace quarnelo {

namespace {

std::string header_date(const DbfHeader& header) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1900 + header.update_year,
                header.update_month, header.update_day);
  return date;
}

// The job's sink: a Parquet writer over the output's scratch file, made
// anew for each reading.
class ParquetSink final : public JobSink {
 public:
  ParquetSink(OutputStream* stream, bool replace, const ParquetRequest& request,
              const std::vector<ParquetType>& types, TextEncoding encoding, bool automatic)
      : request_(request), types_(types), encoding_(encoding), automatic_(automatic),
        output_(stream, replace, [this](StreamWriter* out) { return begin(out); }) {
    output_.own_failure = [this] { return own_failure(); };
    output_.chosen_stop = [this] { return must_start_again(); };
  }

  TableSink* start(bool again) override { return output_.start(again); }
  bool can_start_over() const override { return output_.can_start_over(); }
  SinkFailure failure() const override { return output_.failure(); }
  bool stopped_by_choice() const override { return output_.stopped_by_choice(); }
  // Encoding and compressing pages costs about as much as decoding.
  bool decodes_apart() const override { return true; }

  SinkFailure finish() override {
    // A reading stopped to start again is not published.
    if (must_start_again()) return SinkFailure{};
    if (columns_->encoding() == TextEncoding::cp850 && automatic_) {
      std::vector<std::string> names;
      for (const ParquetColumn& column : request_.columns) names.push_back(column.name_cp850);
      writer_->rename(names);
    }
    writer_->add_metadata("quarnelo.source", request_.source_name);
    if (crc_known_) writer_->add_metadata("quarnelo.source_crc32", format_crc(crc_));
    writer_->add_metadata("quarnelo.source_date", header_date(kept_->kept()));
    for (const auto& pair : request_.metadata) writer_->add_metadata(pair.first, pair.second);
    if (!writer_->finish()) return written_failure();
    return output_.finish();
  }

  // Whether the reading stopped because it must start again.
  bool must_start_again() const {
    return columns_ != nullptr &&
           (columns_->stop() == ColumnsStop::widen || columns_->stop() == ColumnsStop::not_utf8);
  }
  const RecordColumns* columns() const { return columns_.get(); }
  uint64_t records() const { return assembler_ ? assembler_->records_delivered() : 0; }
  void set_stored_crc(bool known, uint32_t crc) {
    crc_known_ = known;
    crc_ = crc;
  }

 private:
  // The records on their way to the columns, with the header kept for the
  // footer.
  class KeptHeader final : public RecordSink {
   public:
    explicit KeptHeader(RecordColumns* columns) : columns_(columns) {}
    bool header(const DbfHeader& table) override {
      header_ = table;
      return columns_->header(table);
    }
    bool records(const uint8_t* data, size_t count, uint64_t first) override {
      return columns_->records(data, count, first);
    }
    const DbfHeader& kept() const { return header_; }

   private:
    RecordColumns* columns_;
    DbfHeader header_;
  };

  TableSink* begin(StreamWriter* out) {
    std::vector<ParquetField> fields;
    std::vector<ColumnSource> sources;
    for (size_t j = 0; j < request_.columns.size(); j++) {
      fields.push_back(ParquetField{request_.columns[j].name, types_[j]});
      ColumnSource source = request_.columns[j].source;
      source.type = types_[j];
      sources.push_back(std::move(source));
    }
    ParquetOptions options;
    options.row_group_rows = request_.row_group_rows;
    assembler_.reset();
    kept_.reset();
    columns_.reset();
    writer_ = std::make_unique<ParquetWriter>(out->file(), std::move(fields), options);
    columns_ = std::make_unique<RecordColumns>(writer_.get(), std::move(sources), encoding_,
                                               automatic_, request_.require_utf8);
    kept_ = std::make_unique<KeptHeader>(columns_.get());
    assembler_ = std::make_unique<RecordAssembler>(kept_.get());
    return assembler_.get();
  }

  SinkFailure written_failure() const {
    SinkFailure failure;
    failure.kind = OutcomeKind::disk_failure;
    failure.message = "could not be written (" + writer_->problem() + ")";
    return failure;
  }

  SinkFailure own_failure() const {
    SinkFailure failure;
    if (columns_ == nullptr) return failure;
    switch (columns_->stop()) {
      case ColumnsStop::invalid_utf8:
        failure.kind = OutcomeKind::invalid_text;
        failure.message = "holds text that is not valid UTF-8";
        break;
      case ColumnsStop::write_failed:
        return written_failure();
      case ColumnsStop::plan_mismatch:
        failure.kind = OutcomeKind::changed;
        failure.message = "changed while it was read (its fields are not those planned)";
        break;
      default:
        break;
    }
    return failure;
  }

  const ParquetRequest& request_;
  const std::vector<ParquetType>& types_;
  TextEncoding encoding_;
  bool automatic_;
  OutputSink output_;
  std::unique_ptr<ParquetWriter> writer_;
  std::unique_ptr<RecordColumns> columns_;
  std::unique_ptr<KeptHeader> kept_;
  std::unique_ptr<RecordAssembler> assembler_;
  bool crc_known_ = false;
  uint32_t crc_ = 0;
};

}  // namespace

ParquetResult write_parquet_table(const std::string& input, const std::string& output,
                                  bool replace, const ParquetRequest& request,
                                  JobOptions options, JobWatch* watch) {
  ParquetResult result;
  for (const ParquetColumn& column : request.columns) result.types.push_back(column.source.type);
  TextEncoding encoding = request.encoding;
  bool automatic = request.automatic;

  const std::string& path = input;

  for (;;) {
    OutputStream stream(output);
    ParquetSink sink(&stream, replace, request, result.types, encoding, automatic);
    // The stored CRC-32 goes into the footer, which is written before the
    // job learns it: read it from the header first.
    {
      InputFile file(path, options.text_mode_repaired);
      if (file.source() != nullptr) {
        const TableInspection inspection = inspect_table(file.source(), options.format);
        sink.set_stored_crc(inspection.format == TableFormat::dbc && inspection.has_stored_crc,
                            inspection.stored_crc);
      }
    }
    result.outcome = run_table_job(path, options, &sink, watch);
    const RecordColumns* columns = sink.columns();
    result.records = sink.records();
    if (columns != nullptr && result.outcome.succeeded() && sink.must_start_again()) {
      if (columns->stop() == ColumnsStop::widen) {
        result.types[columns->widen_column()] = columns->widen_to();
      } else {
        encoding = TextEncoding::cp850;
        automatic = false;
      }
      // A repair that this reading settled holds for the next.
      if (result.outcome.repaired()) options.text_mode_repaired = true;
      continue;
    }
    if (columns != nullptr) {
      result.encoding = columns->encoding();
      result.problems = columns->problems();
    }
    if (result.outcome.kind == OutcomeKind::invalid_text && columns != nullptr) {
      result.bad_text = columns->bad_text();
    }
    return result;
  }
}

}  // namespace quarnelo
