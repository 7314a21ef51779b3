// The table's bytes as they are, header and then body, into a writer: the
// ".dbf" file that a ".dbc" file holds.
#ifndef QUARNELO_SINKS_TABLE_COPY_SINK_H
#define QUARNELO_SINKS_TABLE_COPY_SINK_H

#include <string>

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

// The whole job of one table into a ".dbf" file `output` ("-" for standard
// output): the table job with a TableCopySink over the output's stream
// (sinks/output_stream.h: written in a scratch folder, published once
// complete, an existing file replaced only when `replace`). A plain table is
// copied as it is, with the warning that says so.
JobOutcome run_copy_job(const std::string& input, const std::string& output, bool replace,
                        JobOptions options, JobWatch* watch);

}  // namespace quarnelo

#endif
