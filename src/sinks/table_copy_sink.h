// The table's bytes as they are, header and then body, into a writer: the
// ".dbf" file that a ".dbc" file holds.
#ifndef QUARNELO_SINKS_TABLE_COPY_SINK_H
#define QUARNELO_SINKS_TABLE_COPY_SINK_H

#include <memory>
#include <string>

#include "output_stream.h"
#include "read/table_stream.h"
#include "stream_writer.h"
#include "table/table_job.h"

namespace quarnelo {

class TableCopySink final : public TableSink {
 public:
  explicit TableCopySink(StreamWriter* writer) : writer_(writer) {}
  bool header(const DbfHeader&, const uint8_t* raw, size_t size) override {
    return writer_->write(raw, size);
  }
  bool body(const uint8_t* data, size_t size) override { return writer_->write(data, size); }

 private:
  StreamWriter* writer_;
};

// The job's sink of a conversion into a ".dbf" file (published once whole,
// replacing an existing file only when `replace`) or standard output ("-").
// The table is decoded on a thread of its own while this thread takes the
// CRC-32 and writes: writing costs about a third of decoding.
class TableCopyOutput final : public JobSink {
 public:
  TableCopyOutput(const std::string& path, bool replace);
  TableSink* start(bool again) override { return sink_.start(again); }
  bool can_start_over() const override { return sink_.can_start_over(); }
  bool decodes_apart() const override { return sink_.decodes_apart(); }
  bool checks_apart() const override { return sink_.checks_apart(); }
  SinkFailure failure() const override { return sink_.failure(); }
  SinkFailure finish() override { return sink_.finish(); }
  // The output, as named in messages.
  std::string shown() const { return stream_.shown(); }

 private:
  OutputStream stream_;
  std::unique_ptr<TableCopySink> copy_;
  OutputSink sink_;
};
// The whole job of one table into a ".dbf" file `output` ("-" for standard
// output): the table job with a TableCopySink over the output's stream
// (sinks/output_stream.h: written in a scratch folder, published once
// complete, an existing file replaced only when `replace`). A plain table is
// copied as it is, with the warning that says so.
JobOutcome run_copy_job(const std::string& input, const std::string& output, bool replace,
                        JobOptions options, JobWatch* watch);

}  // namespace quarnelo

#endif
