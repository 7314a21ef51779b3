/*
 * Carries one output from its first byte to its place under its name. The constructor prepares a
 * scratch file unless the output is standard output; open() hands out the writer, and finish()
 * flushes it, closes the scratch file and publishes it, in that order. The first failure found is
 * kept in problem_, after which open() and finish() refuse to go on. OutputSink passes a job's
 * calls on to the stream and turns that state into SinkFailure values.
 */
#include "output_stream.h"

#include <cstring>

#include "files/output_paths.h"
#include "table/outcome_text.h"

namespace quarnelo {

SinkFailure publish_scratch(ScratchOutput* scratch, bool replace) {
  SinkFailure failure;
  switch (scratch->publish(replace)) {
    case PublishResult::published:
      break;
    case PublishResult::exists:
      failure.kind = OutcomeKind::output_exists;
      failure.message = "already exists";
      break;
    case PublishResult::failed:
      failure.kind = OutcomeKind::disk_failure;
      failure.system_error = scratch->error();
      failure.message =
          std::string("cannot be put in place (") + std::strerror(scratch->error()) + ")";
      break;
  }
  return failure;
}

OutputStream::OutputStream(const std::string& path) : path_(path) {
  if (path == STANDARD_STREAM) return;
  scratch_ = std::make_unique<ScratchOutput>(path);
  if (scratch_->error() != 0) {
    error_ = scratch_->error();
    problem_ = scratch_failure(scratch_->error());
  }
}

std::string OutputStream::shown() const {
  return path_ == STANDARD_STREAM ? "standard output" : path_;
}

void OutputStream::note_write_failure(int error) {
  error_ = error;
  problem_ = write_failure(error);
}

StreamWriter* OutputStream::open(bool again) {
  if (!problem_.empty()) return nullptr;
  if (scratch_ == nullptr) {
    // Standard output cannot take back what it was given.
    if (again || writer_ != nullptr) return nullptr;
    writer_ = std::make_unique<StreamWriter>(stdout);
    return writer_.get();
  }
  std::FILE* file = scratch_->open();
  if (file == nullptr) {
    note_write_failure(scratch_->error());
    return nullptr;
  }
  // The new writer destroys the one that an earlier call returned, so a caller that starts again
  // must drop its old pointer.
  writer_ = std::make_unique<StreamWriter>(file);
  return writer_.get();
}

bool OutputStream::writes_failed() {
  if (!problem_.empty()) return true;
  if (writer_ == nullptr || writer_->error() == 0) return false;
  note_write_failure(writer_->error());
  return true;
}

bool OutputStream::finish(bool replace) {
  if (!problem_.empty()) return false;
  // An output that was never opened has nothing to flush or publish, and counts as finished.
  if (writer_ == nullptr) return true;
  // An error from an earlier write fails the output even if this flush would succeed. The close
  // below is checked as well, since a disk may report a failure only then.
  if (writer_->error() != 0 || !writer_->flush()) {
    note_write_failure(writer_->error());
    return false;
  }
  if (scratch_ == nullptr) return true;
  if (!scratch_->close()) {
    note_write_failure(scratch_->error());
    return false;
  }
  const SinkFailure published = publish_scratch(scratch_.get(), replace);
  if (!published.failed()) return true;
  exists_ = published.kind == OutcomeKind::output_exists;
  problem_ = published.message;
  error_ = published.system_error;
  return false;
}

TableSink* OutputSink::start(bool again) {
  StreamWriter* writer = stream_->open(again);
  return writer == nullptr ? nullptr : make_sink_(writer);
}

SinkFailure OutputSink::failure() const {
  if (own_failure) {
    SinkFailure own = own_failure();
    if (own.failed()) return own;
  }
  SinkFailure failure;
  if (stream_->writes_failed()) {
    failure.kind = OutcomeKind::disk_failure;
    failure.message = stream_->problem();
    failure.system_error = stream_->error();
  }
  return failure;
}

SinkFailure OutputSink::finish() {
  SinkFailure failure;
  if (stream_->finish(replace_)) return failure;
  // Only a refused publication sets exists(); a failed write, flush or close leaves it false and
  // so becomes disk_failure.
  failure.kind = stream_->exists() ? OutcomeKind::output_exists : OutcomeKind::disk_failure;
  failure.message = stream_->problem();
  failure.system_error = stream_->error();
  return failure;
}

}  // namespace quarnelo
