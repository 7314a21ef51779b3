// The table's bytes as they are, header and then body, into a writer: the
// ".dbf" file that a ".dbc" file holds.
#ifndef QUARNELO_SINKS_TABLE_COPY_SINK_H
#define QUARNELO_SINKS_TABLE_COPY_SINK_H

#include "read/table_stream.h"
#include "stream_writer.h"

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

}  // namespace quarnelo

#endif
