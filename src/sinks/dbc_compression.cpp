/*
 * Compresses a DBF table into a .dbc file and lets the result out only after it has been decoded
 * again and its checksum compared. run_compress_job() first refuses inputs that cannot work, then
 * has compress_table_file() write to a scratch file through callbacks that read the table and
 * write the output. decodes_whole() reads that scratch file back, and only then is it published or
 * copied to standard output. The JobWatch is shared by all the long steps; an interruption shows
 * up in them as an ordinary failure, so the job asks the watch before it names a cause.
 */
#include "dbc_compression.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "compress/dbc_writer.h"
#include "read/table_inspect.h"
#include "files/output_paths.h"
#include "files/scratch_output.h"
#include "output_stream.h"
#include "table/outcome_text.h"
#include "table/table_source.h"

namespace quarnelo {

namespace {

// Also bounds the count returned by read_table_bytes(), so its cast to 32 bits loses nothing.
constexpr uint32_t READ_BLOCK = 128 * 1024;

// The table file as the writer reads it; the bytes of both readings count
// for progress.
struct TableFile {
  // Borrowed, like `watch`: compress_table_file() neither opens nor closes it.
  std::FILE* file;
  JobWatch* watch;
  // Not reset by restart_table(), so two full readings of a 10 MB table end at 20 MB.
  uint64_t read = 0;
  std::unique_ptr<uint8_t[]> buffer{new uint8_t[READ_BLOCK]};
};

// Called by the writer to read the table from its start again. clearerr() drops the end-of-file
// and error marks of the reading before, so that a later ferror() speaks of the new reading only.
int32_t restart_table(void* context) {
  TableFile* table = static_cast<TableFile*>(context);
  std::clearerr(table->file);
  return fseeko(table->file, 0, SEEK_SET) == 0 ? 0 : 1;
}

// Hands out the next block, 0 at the end of the file, or IMPLODE_READ_FAILED. The block lies in
// the one shared buffer, so it holds good only until the next call.
uint32_t read_table_bytes(void* context, const uint8_t** next) {
  TableFile* table = static_cast<TableFile*>(context);
  // An interruption has no code of its own here: it is passed on as a failed read, and
  // run_compress_job() tells the two apart by asking the watch.
  if (!table->watch->going()) return IMPLODE_READ_FAILED;
  const size_t count = std::fread(table->buffer.get(), 1, READ_BLOCK, table->file);
  // An error after some bytes were read does not lose them: they are handed on first, and the next
  // call, which gets none, finds the error mark.
  if (count == 0) return std::ferror(table->file) ? IMPLODE_READ_FAILED : 0;
  table->read += count;
  table->watch->report(table->read);
  *next = table->buffer.get();
  return static_cast<uint32_t>(count);
}

int32_t write_dbc_bytes(void* context, const uint8_t* data, uint32_t count) {
  return static_cast<StreamWriter*>(context)->write(data, count) ? 0 : 1;
}

}  // namespace

// Why a table cannot be compressed, from its header; empty when it can.
JobOutcome uncompressible_reason(const std::string& path) {
  // Returned unchanged when no test fails, which the caller reads through succeeded(). The tests
  // go from opening to reading to content, so that an I/O error is not reported as a file that is
  // no table.
  JobOutcome failure;
  InputFile file(path, false);
  if (file.source() == nullptr) {
    failure.kind = OutcomeKind::cannot_open;
    failure.system_error = file.error();
    failure.message = std::string("cannot be opened (") + std::strerror(file.error()) + ")";
    return failure;
  }
  const TableInspection inspection = inspect_table(file.source(), TableFormat::dbf);
  if (inspection.system_error != 0) {
    failure.kind = OutcomeKind::unreadable;
    failure.system_error = inspection.system_error;
    failure.message = std::string("could not be read (") + std::strerror(inspection.system_error) + ")";
    return failure;
  }
  if (inspection.problem != HeaderProblem::none) {
    failure.kind = OutcomeKind::not_a_table;
    failure.message = describe_not_a_table(inspection.problem, inspection.content);
    failure.table.header_problem = inspection.problem;
    failure.table.content = inspection.content;
    return failure;
  }
  const uint64_t declared = inspection.header.declared_size();
  // Only a shortfall is refused: with 1,000 bytes declared, a file of 900 is rejected, while one
  // of 1,001, with a byte after its records, passes.
  if (inspection.file_size < declared) {
    failure.kind = OutcomeKind::not_whole_table;
    failure.message = "is not a whole DBF table: its header declares " + format_count(declared) +
                      " bytes, the file has " + format_count(inspection.file_size) +
                      " (is it a .dbc file?)";
  }
  return failure;
}

// What a failed result of the writer means, to be read after the name of
// the input (or, for a failed write, of the output).
std::string describe_write_result(int32_t result) {
  switch (result) {
    case DBC_WRITE_READ_FAILED:
    case DBC_WRITE_NOT_SEEKABLE:
      return std::string("could not be read (") + dbc_write_message(result) + ")";
    case DBC_WRITE_SHORT_TABLE:
      return "ends before its DBF header does";
    case DBC_WRITE_BAD_HEADER_SIZE:
      return "holds no DBF header (its header size is too small)";
    case DBC_WRITE_TABLE_CHANGED:
      return "changed while it was being compressed";
    default:
      return std::string("could not be compressed (") + dbc_write_message(result) + ")";
  }
}

// Whether the .dbc file at `path` decodes to a table that matches its
// CRC-32.
bool decodes_whole(const std::string& path, JobWatch* watch) {
  InputFile file(path, false);
  if (file.source() == nullptr) return false;
  // Throws the decoded bytes away and serves only to stop the decoding when the job is
  // interrupted.
  class Watched final : public TableSink {
   public:
    explicit Watched(JobWatch* watch) : watch_(watch) {}
    bool header(const DbfHeader&, const uint8_t*, size_t) override { return watch_->going(); }
    bool body(const uint8_t*, size_t) override { return true; }
    bool progress(uint64_t) override { return watch_->going(); }

   private:
    JobWatch* watch_;
  };
  Watched sink(watch);
  TableOptions options;
  options.format = TableFormat::dbc;
  options.verify = true;
  const TableOutcome outcome = stream_table(file.source(), options, &sink);
  // Both are needed: an ok status alone does not say that a checksum was compared. An interruption
  // can give false as well, so the caller must ask the watch before it calls the file damaged.
  return outcome.status == TableStatus::ok && outcome.crc_checked;
}

// `source` and `reader` live on this stack frame, and the callbacks get them back as bare context
// pointers, so they are of use only during the dbc_write() call. The result is a DBC_WRITE_ code;
// the error number of a failed write stays in `out`.
int32_t compress_table_file(std::FILE* table, StreamWriter* out, bool best, JobWatch* watch) {
  TableFile source{table, watch};
  const DbcTableReader reader = {restart_table, read_table_bytes, &source};
  ImplodeOptions options{};
  options.level = best ? IMPLODE_LEVEL_BEST : IMPLODE_LEVEL_DEFAULT;
  return dbc_write(&reader, write_dbc_bytes, out, &options);
}

namespace {

// Copies a file to standard output; 0 or the errno of the failure.
int copy_to_stdout(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno != 0 ? errno : EIO;
  StreamWriter out(stdout);
  std::vector<uint8_t> block(size_t{1} << 20);
  size_t got;
  // The loop does all its work in the condition and ends at the end of the file, on a read error
  // or on a failed write; the lines after it find out which.
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0 && out.write(block.data(), got)) {
  }
  const int read_error = std::ferror(file) ? EIO : 0;
  std::fclose(file);
  // A write error is returned ahead of a read error. The flush counts as part of the writing,
  // since buffered bytes may fail only there.
  if (out.error() != 0 || !out.flush()) return out.error();
  return read_error;
}


}  // namespace

JobOutcome run_compress_job(const std::string& input, const std::string& output, bool best,
                            bool replace, JobWatch* watch) {
  JobOutcome outcome;
  // Fills the shared `outcome` and returns a copy of it, so each failure is one return statement.
  const auto fail = [&outcome](OutcomeKind kind, std::string message, int error = 0) {
    outcome.kind = kind;
    outcome.message = std::move(message);
    outcome.system_error = error;
    return outcome;
  };
  const InputKind kind = examine_input(input);
  if (!kind.problem.empty()) return fail(OutcomeKind::cannot_open, kind.problem);
  if (!kind.regular) {
    return fail(OutcomeKind::cannot_open, "is not a regular file, and compress reads each table twice");
  }
  const JobOutcome refused = uncompressible_reason(input);
  if (!refused.succeeded()) return refused;
  const bool to_stdout = output == STANDARD_STREAM;
  std::string target = output;
  // Standard output cannot be taken back once written, so the table is first compressed into a
  // temporary folder and checked there. An empty TMPDIR counts as unset.
  if (to_stdout) {
    const char* folder = std::getenv("TMPDIR");
    target = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/" +
             name_of(replace_extension(input, ".dbc"));
  }
  ScratchOutput scratch(target);
  if (scratch.error() != 0) {
    return fail(OutcomeKind::disk_failure, scratch_failure(scratch.error()), scratch.error());
  }
  std::FILE* dbc = scratch.open();
  if (dbc == nullptr) return fail(OutcomeKind::disk_failure, write_failure(scratch.error()), scratch.error());
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> table(std::fopen(input.c_str(), "rb"), std::fclose);
  if (table == nullptr) {
    const int error = errno;
    return fail(OutcomeKind::cannot_open, std::string("cannot be opened (") + std::strerror(error) + ")", error);
  }
  StreamWriter writer(dbc);
  const int32_t result = compress_table_file(table.get(), &writer, best, watch);
  table.reset();
  // Asked before the result is looked at, because an interrupted reading comes back from the
  // writer as a read failure and would be reported as an unreadable file.
  if (!watch->going()) return fail(OutcomeKind::interrupted, "was interrupted");
  // The scratch file is closed only after a successful result, and a failed close counts as a
  // failed write, as the last buffered bytes may reach the disk only then. The writer's own error
  // is preferred, being the earlier one.
  if (result == DBC_WRITE_OUTPUT_FAILED || (result == DBC_WRITE_OK && !scratch.close())) {
    const int error = writer.error() != 0 ? writer.error() : scratch.error();
    return fail(OutcomeKind::disk_failure, write_failure(error), error);
  }
  if (result == DBC_WRITE_TABLE_CHANGED) return fail(OutcomeKind::changed, describe_write_result(result));
  if (result != DBC_WRITE_OK) return fail(OutcomeKind::unreadable, describe_write_result(result));
  // Must come after the close, so that the check reads the whole file from disk, and before
  // anything is published or copied out.
  if (!decodes_whole(scratch.file_path(), watch)) {
    if (!watch->going()) return fail(OutcomeKind::interrupted, "was interrupted");
    return fail(OutcomeKind::damaged,
                "could not be compressed (the file written does not decode to the table)");
  }
  if (to_stdout) {
    const int error = copy_to_stdout(scratch.file_path());
    if (error != 0) return fail(OutcomeKind::disk_failure, write_failure(error), error);
    return outcome;
  }
  // Reached only with a file that decoded whole, so an existing output is not replaced by one that
  // failed the check.
  const SinkFailure published = publish_scratch(&scratch, replace);
  if (published.failed()) return fail(published.kind, published.message, published.system_error);
  return outcome;
}

}  // namespace quarnelo
