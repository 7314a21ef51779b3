// Where the bytes of one output go: standard output, or a file written in a
// scratch folder beside its name and published under it only once complete
// (files/scratch_output.h). OutputSink is the job's sink over such an output.
#ifndef QUARNELO_SINKS_OUTPUT_STREAM_H
#define QUARNELO_SINKS_OUTPUT_STREAM_H

#include <functional>
#include <memory>
#include <string>

#include "files/scratch_output.h"
#include "stream_writer.h"
#include "table/table_job.h"

namespace quarnelo {

// Puts the closed file of `scratch` in place, replacing an existing file only
// when `replace`: no failure once published, else output_exists or
// disk_failure, worded to follow the output's name.
SinkFailure publish_scratch(ScratchOutput* scratch, bool replace);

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
  // problem() and exists().
  bool finish(bool replace);
  // Why the output failed, to be read after its name; empty when it did not.
  const std::string& problem() const { return problem_; }
  int error() const { return error_; }
  // Whether finish() failed because a file appeared under the name.
  bool exists() const { return exists_; }
  // How the output is named in messages.
  std::string shown() const;

 private:
  void note_write_failure(int error);

  std::string path_;
  std::unique_ptr<ScratchOutput> scratch_;
  std::unique_ptr<StreamWriter> writer_;
  std::string problem_;
  int error_ = 0;
  bool exists_ = false;
};

// The job's sink over an OutputStream, with the TableSink that `make_sink`
// builds over its writer (called for every reading): a failed write is a
// disk_failure, in words that name the output; finish() publishes.
class OutputSink final : public JobSink {
 public:
  using SinkMaker = std::function<TableSink*(StreamWriter*)>;
  OutputSink(OutputStream* stream, bool replace, SinkMaker make_sink, bool decode_apart = false,
             bool check_apart = false)
      : stream_(stream), replace_(replace), make_sink_(std::move(make_sink)),
        decode_apart_(decode_apart), check_apart_(check_apart) {}
  TableSink* start(bool again) override;
  bool can_start_over() const override { return stream_->can_start_over(); }
  bool decodes_apart() const override { return decode_apart_; }
  bool checks_apart() const override { return check_apart_; }
  SinkFailure failure() const override;
  SinkFailure finish() override;
  // Extra checks of the sink that builds the table (a CSV writer's stop), run
  // by failure() first.
  std::function<SinkFailure()> own_failure;
  std::function<bool()> chosen_stop;
  bool stopped_by_choice() const override { return chosen_stop && chosen_stop(); }

 private:
  OutputStream* stream_;
  bool replace_;
  SinkMaker make_sink_;
  bool decode_apart_;
  bool check_apart_;
};

}  // namespace quarnelo

#endif
