/*
 * Turns a source into one header call and a run of body calls on a sink, and sums up the result in
 * a TableOutcome. stream_table() reads and parses the header, settles the format and passes the
 * rest on. stream_dbf() reads straight into the body's block; stream_dbc() takes the check value
 * off first, then lets fast_blast() pull input and push output through two callbacks. Both end by
 * picking one status, where the order of the tests matters: a refusal by the sink comes first, and
 * size and CRC-32 are judged only when nothing else cut the table short.
 */
#include "table_stream.h"

#include <zlib.h>

#include <exception>
#include <memory>
#include <vector>

#include "dbf/dbc_layout.h"
#include "fast_decode/fast_blast.h"
#include "table_body.h"

namespace quarnelo {

namespace {

// Input is taken from the source in pieces of this size; each reader has its
// own, so that readers may run in several threads at once.
constexpr size_t INPUT_BUFFER_SIZE = 128 * 1024;

// Reads until `size` bytes are in or the source has no more.
size_t read_fully(ByteSource* source, uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const size_t n = source->read(buffer + got, size - got);
    // The end and a failure both give 0 here, so callers ask read_failed() afterwards.
    if (n == 0) break;
    got += n;
  }
  return got;
}

uint32_t crc_of(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

bool read_failed(ByteSource* source, TableOutcome* outcome) {
  if (source->error() == 0) return false;
  outcome->status = TableStatus::read_failed;
  outcome->system_error = source->error();
  return true;
}

// What the decoder's callbacks share. Exceptions must not cross the decoder,
// which keeps blast's C contract: one thrown by the source or the sink is held
// here, the callback fails, and it is thrown again once the decoder has
// returned.
struct DbcRun {
  DbcRun(ByteSource* source, TableBody* body, uint64_t input_before)
      : source(source), body(body), input_before(input_before) {}
  // Borrowed, like `body`: both must outlive the decoder's run.
  ByteSource* source;
  TableBody* body;
  uint64_t input_before;  // header and check value
  uint64_t input_given = 0;
  std::unique_ptr<uint8_t[]> input{new uint8_t[INPUT_BUFFER_SIZE]};
  std::exception_ptr exception;
};

uint32_t give_input(void* context, const uint8_t** next) {
  DbcRun* run = static_cast<DbcRun*>(context);
  try {
    // Each call overwrites the one buffer, so a piece is good only until the next call.
    const size_t n = run->source->read(run->input.get(), INPUT_BUFFER_SIZE);
    run->input_given += n;
    *next = run->input.get();
    return static_cast<uint32_t>(n);
  } catch (...) {
    run->exception = std::current_exception();
    // To the decoder 0 is the end of the input, so it winds up and returns; stream_dbc() then
    // throws the held exception before it looks at the result.
    return 0;
  }
}

int32_t take_output(void* context, const uint8_t* data, uint32_t count) {
  DbcRun* run = static_cast<DbcRun*>(context);
  try {
    if (!run->body->append(data, count)) return 1;
    // input_given counts whole pieces as they are handed over, so the figure can run ahead of what
    // has been decoded by up to one input buffer.
    return run->body->report_progress(run->input_before + run->input_given) ? 0 : 1;
  } catch (...) {
    run->exception = std::current_exception();
    return 1;
  }
}

// The end of a table read to its end: as long as it was declared, then the
// CRC-32 when there is one to compare.
void check_complete_table(const TableBody& body, const TableOptions& options,
                          TableOutcome* outcome) {
  if (body.table_size() < outcome->header.declared_size()) {
    outcome->status = TableStatus::incomplete;
    return;
  }
  if (outcome->format == TableFormat::dbc && options.verify &&
      outcome->stored_crc != DBC_NO_CHECK_VALUE) {
    // Set even when the comparison follows at once, because compare_crc() does nothing without it.
    outcome->crc_pending = true;
    if (!options.crc_elsewhere) compare_crc(outcome, outcome->computed_crc);
  }
}

void stream_dbc(ByteSource* source, const std::vector<uint8_t>& raw,
                const TableOptions& options, TableSink* sink, TableOutcome* outcome) {
  uint8_t check[DBC_CHECK_VALUE_SIZE];
  const size_t got = read_fully(source, check, sizeof check);
  // Counted before the failure test, so that a partial read still shows in the outcome.
  outcome->input_used += got;
  if (read_failed(source, outcome)) return;
  if (got < sizeof check) {
    // No stream at all: what blast says of an empty input.
    outcome->decoder_result = BLAST_INPUT_ENDED;
    outcome->status = TableStatus::truncated;
    return;
  }
  outcome->stored_crc = read_le32(check);
  const bool take_crc =
      options.verify && outcome->stored_crc != DBC_NO_CHECK_VALUE && !options.crc_elsewhere;

  // The header is part of the CRC-32 but does not pass through the body, so its own CRC is the
  // value the body carries on from.
  TableBody body(sink, outcome->header, take_crc, take_crc ? crc_of(raw.data(), raw.size()) : 0);
  DbcRun run(source, &body, outcome->input_used);
  uint32_t leftover = 0;
  const uint8_t* leftover_next = nullptr;
  const int32_t result = fast_blast(give_input, &run, take_output, &run, &leftover, &leftover_next);
  // Must come before the result is used: with an exception held, the result shows only that a
  // callback failed or gave no input.
  if (run.exception) std::rethrow_exception(run.exception);

  outcome->decoder_result = result;
  // The decoder can stop inside a piece: with 100 bytes before it, 5000 given and 200 left over,
  // 4900 were used.
  outcome->input_used = run.input_before + run.input_given - leftover;
  // Already final, though finish() comes later: commit() takes the CRC-32 as bytes arrive, not
  // when a block is handed on.
  if (take_crc) outcome->computed_crc = body.crc();
  // Every byte decoded before a failure goes to the sink first.
  if (!body.stopped() && !body.too_long()) body.finish();
  outcome->table_size = body.table_size();

  // Asked after finish(), which may itself have been refused. The body's flags come before the
  // result, which cannot tell a refusing sink from a table that is too long. A failed source comes
  // before BLAST_INPUT_ENDED, since its read of 0 looks to the decoder like an early end.
  if (body.stopped()) {
    outcome->status = TableStatus::stopped;
  } else if (body.too_long()) {
    outcome->status = TableStatus::too_long;
  } else if (read_failed(source, outcome)) {
  } else if (result == BLAST_INPUT_ENDED) {
    outcome->status = TableStatus::truncated;
  } else if (result < 0) {
    outcome->status = TableStatus::damaged;
  } else if (result == BLAST_OUTPUT_REFUSED) {
    // Only the body refuses, and it tells why; kept for safety.
    outcome->status = TableStatus::stopped;
  } else {
    check_complete_table(body, options, outcome);
  }
}

void stream_dbf(ByteSource* source, const TableOptions& options, TableSink* sink,
                TableOutcome* outcome) {
  TableBody body(sink, outcome->header, false, 0);
  bool going = true;
  bool first = true;
  while (going) {
    // Read in place, without a copy. commit() empties a full block, so space_size() is not 0 here
    // and a read of 0 means the end or a failure.
    const size_t n = source->read(body.space(), body.space_size());
    if (n == 0) break;
    if (first) {
      first = false;
      const uint8_t* data = body.space();
      // Judged on the first read, which starts right after the header, and before commit() can
      // move space(). Bytes 0 and 6 after the check value set the flag, if the size does not fit a
      // plain table; a space (32) as the first of them leaves it clear.
      outcome->looks_compressed =
          n >= DBC_CHECK_VALUE_SIZE + 2 && !is_plain_table_size(outcome->header, source->size()) &&
          data[DBC_CHECK_VALUE_SIZE] <= 1 && data[DBC_CHECK_VALUE_SIZE + 1] >= 4 &&
          data[DBC_CHECK_VALUE_SIZE + 1] <= 6;
    }
    outcome->input_used += n;
    going = body.commit(n) && body.report_progress(outcome->input_used);
  }
  // After a refused progress report the block may still hold bytes, and the sink must not be
  // called again.
  if (going) going = body.finish();
  outcome->table_size = body.table_size();
  if (body.stopped()) {
    outcome->status = TableStatus::stopped;
  } else if (body.too_long()) {
    outcome->status = TableStatus::too_long;
  } else if (!read_failed(source, outcome)) {
    check_complete_table(body, options, outcome);
  }
}

}  // namespace

void compare_crc(TableOutcome* outcome, uint32_t crc) {
  if (!outcome->crc_pending) return;
  // Cleared so that a second call changes nothing. A CRC-32 that matches leaves the status as it
  // was.
  outcome->crc_pending = false;
  outcome->crc_checked = true;
  outcome->computed_crc = crc;
  if (crc != outcome->stored_crc) outcome->status = TableStatus::checksum_mismatch;
}

TableFormat settle_format(TableFormat asked, const DbfHeader& header, uint64_t source_size) {
  if (asked != TableFormat::detect) return asked;
  return source_size != UNKNOWN_SIZE && is_plain_table_size(header, source_size)
             ? TableFormat::dbf
             : TableFormat::dbc;
}

TableOutcome stream_table(ByteSource* source, const TableOptions& options, TableSink* sink) {
  TableOutcome outcome;

  // The fixed part first, for the header size; then the rest of the header.
  std::vector<uint8_t> raw(DBF_FIXED_SIZE);
  size_t got = read_fully(source, raw.data(), raw.size());
  // The header-size field ends with the tenth byte; anything shorter goes to the parser as it is.
  if (got >= 10) {
    const uint32_t header_size = header_size_field(raw.data());
    if (header_size > got) {
      raw.resize(header_size);
      got += read_fully(source, raw.data() + got, header_size - got);
    }
  }
  // Cut to what was read, so that the parser does not take zero filling for bytes of the file.
  raw.resize(got);
  outcome.input_used = got;
  if (read_failed(source, &outcome)) return outcome;

  outcome.header_problem = parse_dbf_header(raw.data(), raw.size(), &outcome.header);
  if (outcome.header_problem != HeaderProblem::none) {
    outcome.status = TableStatus::not_a_table;
    outcome.content = identify_content(raw.data(), raw.size());
    return outcome;
  }
  raw.resize(outcome.header.header_size);
  outcome.table_size = outcome.header.header_size;

  // size() is the source's total, unchanged by the header having been read, so it can be compared
  // with the size of the whole declared table.
  outcome.format = settle_format(options.format, outcome.header, source->size());

  if (!sink->header(outcome.header, raw.data(), raw.size())) {
    outcome.status = TableStatus::stopped;
    return outcome;
  }
  if (outcome.format == TableFormat::dbf) {
    stream_dbf(source, options, sink, &outcome);
  } else {
    stream_dbc(source, raw, options, sink, &outcome);
  }
  return outcome;
}

const char* describe(TableStatus status) {
  switch (status) {
    case TableStatus::ok:
      return "the table was read";
    case TableStatus::stopped:
      return "reading was stopped";
    case TableStatus::read_failed:
      return "the file could not be read";
    case TableStatus::not_a_table:
      return "the file holds no DBF table";
    case TableStatus::truncated:
      return "the file ends before its compressed data does (an incomplete download?)";
    case TableStatus::damaged:
      return "the compressed data is damaged";
    case TableStatus::too_long:
      return "the table holds more data than its header declares";
    case TableStatus::incomplete:
      return "the table ends before the records its header declares";
    case TableStatus::checksum_mismatch:
      return "the table does not match its stored CRC-32";
  }
  // Reached only by a value outside the enum. With no default case, compilers can warn when a new
  // status is missing above.
  return "unknown status";
}

}  // namespace quarnelo
