// Where the bytes of one output go: standard output, or a file written in a
// scratch folder beside its name and put in place only once complete.
#ifndef QUARNELO_DBC_OUTPUT_STREAM_H
#define QUARNELO_DBC_OUTPUT_STREAM_H

#include <functional>
#include <memory>
#include <string>

#include "scratch_output.h"
#include "stream_writer.h"
#include "table_reading.h"

namespace quarnelo::tool {

class OutputStream {
 public:
  // "-" for standard output.
  explicit OutputStream(const std::string& path);
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // The writer of the output, empty (again, for a file written a second
  // time). nullptr when the output cannot be written: see problem().
  StreamWriter* open(bool again);
  // Only a file can be emptied and written again.
  bool can_start_over() const { return scratch_ != nullptr; }
  // Whether the output could not be opened or a write to it failed (then
  // see problem()).
  bool writes_failed();
  // Ends a complete output: writes it out and, for a file, puts it in place
  // (replacing an existing file only when `replace`). False on failure: see
  // problem().
  bool finish(bool replace);
  // Why the output failed, to be read after its name; empty when it did not.
  const std::string& problem() const { return problem_; }
  // How the output is named in messages.
  std::string shown() const;

 private:
  void note_write_failure(int error);

  std::string path_;
  std::unique_ptr<ScratchOutput> scratch_;
  std::unique_ptr<StreamWriter> writer_;
  std::string problem_;
};

// A TableTarget that writes through an OutputStream with the sink that
// `make_sink` builds over its writer (called for every reading), decoding
// the table on a thread of its own when `decode_apart`.
class StreamTarget final : public TableTarget {
 public:
  using SinkMaker = std::function<TableSink*(StreamWriter*)>;
  StreamTarget(OutputStream* stream, SinkMaker make_sink, bool decode_apart = false)
      : stream_(stream), make_sink_(std::move(make_sink)), decode_apart_(decode_apart) {}
  TableSink* start(bool again) override;
  bool can_start_over() const override { return stream_->can_start_over(); }
  bool decodes_apart() const override { return decode_apart_; }

 private:
  OutputStream* stream_;
  SinkMaker make_sink_;
  bool decode_apart_;
};

}  // namespace quarnelo::tool

#endif
