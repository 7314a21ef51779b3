// Fuzz target of the table reader: the input is a whole file, read as the
// reader reads a file (format detected, CRC checked), then again with the
// format forced the other way, a record limit and small source blocks, and,
// when it bears the mark of a text-mode download, through the undo filter.
// Every field of every record goes through every parser, and the survey
// runs beside them. The bytes the reader hands on are compared with the
// plain decoder of reference_decoder.h.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dbf/dbc_layout.h"
#include "dbf/dbf_header.h"
#include "fuzz_check.h"
#include "values/column_kind.h"
#include "values/field_values.h"
#include "read/record_assembler.h"
#include "read/table_stream.h"
#include "read/table_survey.h"
#include "values/text_cache.h"
#include "values/text_encoding.h"
#include "read/text_mode.h"
#include "reference_decoder.h"

using namespace quarnelo;

namespace {

constexpr int32_t NA_INT = std::numeric_limits<int32_t>::min();
// An ordinary finite number, so that a missing value can be found with == and told apart from a
// NaN that was read.
constexpr double NA_REAL = -1.5e300;

// Serves the input in blocks of a chosen size.
class BlockSource final : public ByteSource {
 public:
  // Keeps the pointer without copying, so the input must outlive the source.
  BlockSource(const uint8_t* data, size_t size, size_t block)
      : data_(data), size_(size), block_(block) {}
  // Gives the least of what is left, what is asked for and the block size; 0 means the end. With
  // 100 bytes left and blocks of 64, a request for 4096 gets 64, the next one 36, then 0.
  size_t read(uint8_t* buffer, size_t size) override {
    size_t n = size_ - done_;
    if (n > size) n = size;
    if (n > block_) n = block_;
    // An empty input may come with a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (n > 0) std::memcpy(buffer, data_ + done_, n);
    done_ += n;
    return n;
  }
  int error() const override { return 0; }
  uint64_t size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t block_;
  size_t done_ = 0;
};

void check_text(TextValue v, const uint8_t* field, uint32_t width) {
  FUZZ_CHECK(v.size <= width, "text longer than its field");
  // An empty text has no first or last byte for the checks below.
  if (v.size == 0) return;
  FUZZ_CHECK(v.data >= field && v.data + v.size <= field + width, "text outside its field");
  FUZZ_CHECK(v.data[0] != ' ' && v.data[v.size - 1] != ' ', "text not trimmed");
  FUZZ_CHECK(std::memchr(v.data, 0, v.size) == nullptr, "text holds a NUL");
}

// Converts the text under each encoding, then looks it up in the cache. The cached value is the
// text's own size, so a hit on the entry of a text of another length is noticed.
void check_conversions(TextValue v, TextCache<uint32_t>* cache) {
  for (TextEncoding encoding :
       {TextEncoding::utf8, TextEncoding::cp850, TextEncoding::latin1, TextEncoding::bytes}) {
    std::string out;
    append_utf8(v, encoding, &out);
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    // Under the utf8 choice the result is checked only if the input passes as UTF-8 itself; under
    // the two code pages it is checked for any input.
    if (encoding == TextEncoding::cp850 || encoding == TextEncoding::latin1 ||
        (encoding == TextEncoding::utf8 && is_utf8(v.data, v.size, true, nullptr))) {
      FUZZ_CHECK(is_utf8(bytes, out.size(), false, nullptr), "conversion is not UTF-8");
    }
    if (encoding == TextEncoding::bytes) {
      FUZZ_CHECK(out.size() == v.size, "bytes changed");
    }
  }
  uint32_t* found = cache->find(v);
  if (found != nullptr) {
    FUZZ_CHECK(*found == v.size, "cache gave another value's entry");
  } else {
    cache->put(v, v.size);
  }
}

// Parses every field of every record with every parser.
class ParsingSink final : public RecordSink {
 public:
  // Prepares the state that records needs. It must run first: the survey does not exist before it,
  // and parse_field indexes the integer columns by field.
  bool header(const DbfHeader& header) override {
    header_ = header;
    std::vector<uint32_t> integer_fields;
    for (uint32_t i = 0; i < header.fields.size(); i++) {
      if (column_kind(header.fields[i]) == ColumnKind::integer) integer_fields.push_back(i);
    }
    survey_.reset(new SurveySink(true, integer_fields));
    // One for each field, not just the integer ones, because parse_field runs every parser on
    // every field.
    integer_columns_.assign(header.fields.size(), IntegerColumn());
    for (const DbfField& field : header.fields) {
      if (column_kind(field) == ColumnKind::text) {
        text_fields_.push_back(FieldSlice{field.offset, field.length});
      }
    }
    return survey_->header(header);
  }

  // Blocks must follow each other without a gap: first has to equal the number of records
  // delivered so far.
  bool records(const uint8_t* data, size_t count, uint64_t first) override {
    FUZZ_CHECK(first == delivered_, "records out of order");
    FUZZ_CHECK(count > 0, "no records");
    // Raised before the fields are parsed; parse_field subtracts the block's count again to get a
    // record's number in the table.
    delivered_ += count;
    const uint32_t length = header_.record_length;
    const size_t non_utf8 = first_non_utf8_record(data, count, length, text_fields_);
    // The count itself is allowed, as the index just past the last record.
    FUZZ_CHECK(non_utf8 <= count, "record index past the block");
    for (size_t f = 0; f < header_.fields.size(); f++) {
      const DbfField& field = header_.fields[f];
      FUZZ_CHECK(field.offset + field.length <= length, "field past its record");
      // A view of one field down the block, with the record length as stride: offset 9 in records
      // of 49 bytes gives the bytes at 9, 58, 107 and so on.
      const FieldColumn column{data + field.offset, count, length, field.length};
      parse_field(f, column, non_utf8);
    }
    // The survey's answer is not used, so only the assembler can end the reading early.
    survey_->records(data, count, first);
    return true;
  }

  uint64_t delivered() const { return delivered_; }
  // Only once a header was seen.
  const TableSurvey& survey() const { return survey_->survey(); }
  // Empty until some column overflows; read_once takes that as NEVER for all fields.
  const std::vector<uint64_t>& first_overflow() const { return first_overflow_; }

 private:
  // Runs the column parsers over one field of a block and holds their results against the parsers
  // of single fields. The field's declared type does not matter, so dates and logicals are also
  // read from text and numbers.
  void parse_field(size_t f, const FieldColumn& column, size_t non_utf8) {
    std::vector<double> numbers(column.count);
    std::vector<int32_t> ints(column.count);
    parse_numbers(column, numbers.data(), NA_REAL);
    for (size_t i = 0; i < column.count; i++) {
      const uint8_t* field = field_at(column, i);
      const TextValue v = text_value(field, column.width);
      check_text(v, field, column.width);
      // Only text fields were given to first_non_utf8_record, so its index says nothing about the
      // other kinds.
      if (i < non_utf8 && column_kind(header_.fields[f]) == ColumnKind::text) {
        FUZZ_CHECK(field_is_utf8(field, column.width), "record before the first non-UTF-8 one");
      }
      check_conversions(v, &cache_);
      double value;
      if (number_value(field, column.width, &value)) {
        // NaN is unequal to itself, so two NaNs have to be accepted separately.
        FUZZ_CHECK(numbers[i] == value || (std::isnan(value) && std::isnan(numbers[i])),
                   "column and field numbers differ");
      } else {
        FUZZ_CHECK(numbers[i] == NA_REAL, "missing number not missing in the column");
      }
    }

    // Kept from block to block: once a column has turned into doubles it stays so, and from
    // remains 0 for each later block.
    IntegerColumn& integers = integer_columns_[f];
    size_t from = 0;
    if (!integers.is_double()) {
      // Returns the index of the first record it could not take as an integer, or the count; only
      // the values before it are checked.
      from = integers.parse_ints(column, ints.data(), NA_INT);
      FUZZ_CHECK(from <= column.count, "integer stop past the block");
      for (size_t i = 0; i < from; i++) {
        if (ints[i] == NA_INT) {
          FUZZ_CHECK(numbers[i] == NA_REAL || std::isnan(numbers[i]), "missing integer");
        } else {
          // Integers are cut towards zero: "1.9" gives 1 and "-1.9" gives -1.
          FUZZ_CHECK(ints[i] == static_cast<int32_t>(std::trunc(numbers[i])), "integer value");
        }
      }
    }
    if (from < column.count) {
      if (first_overflow_.empty()) {
        first_overflow_.assign(header_.fields.size(), NEVER);
      }
      // Must come before parse_doubles, which marks the column as double; later blocks then leave
      // the number alone. With 300 records delivered, 100 of them in this block, a stop at index 4
      // is record 300 - 100 + 4 = 204.
      if (!integers.is_double()) first_overflow_[f] = delivered_ - column.count + from;
      std::vector<double> rest(column.count - from);
      // The rest of the block from the stop on, with the same stride and width.
      const FieldColumn tail{field_at(column, from), column.count - from, column.stride,
                             column.width};
      integers.parse_doubles(tail, rest.data(), NA_REAL);
      FUZZ_CHECK(integers.is_double(), "column not marked double");
    }

    std::vector<size_t> irregular;
    // Overwrites the numbers, so every check that needs them has to come earlier.
    parse_dates(column, numbers.data(), NA_REAL, &irregular);
    for (size_t i = 0; i < irregular.size(); i++) {
      FUZZ_CHECK(irregular[i] < column.count, "irregular date index");
      FUZZ_CHECK(i == 0 || irregular[i - 1] < irregular[i], "irregular dates out of order");
    }
    for (size_t i = 0; i < column.count; i++) {
      // Days from 1970-01-01: -719162 is 0001-01-01 and 2932896 is 9999-12-31.
      FUZZ_CHECK(numbers[i] == NA_REAL || (numbers[i] >= -719162 && numbers[i] <= 2932896),
                 "date out of years 1-9999");
    }
    parse_logicals(column, ints.data(), NA_INT);
    for (size_t i = 0; i < column.count; i++) {
      FUZZ_CHECK(ints[i] == 0 || ints[i] == 1 || ints[i] == NA_INT, "logical value");
    }
  }

  // Null until header has run.
  std::unique_ptr<SurveySink> survey_;
  DbfHeader header_;
  std::vector<FieldSlice> text_fields_;
  std::vector<IntegerColumn> integer_columns_;
  // One for all fields: a cache per field would take most of the time of a
  // table of many fields.
  TextCache<uint32_t> cache_;
  // For each field, the record at which its integers ended, or NEVER.
  std::vector<uint64_t> first_overflow_;
  uint64_t delivered_ = 0;
};

// Keeps the bytes handed on, and passes them to the assembler.
class KeepingSink final : public TableSink {
 public:
  explicit KeepingSink(RecordAssembler* assembler) : assembler_(assembler) {}
  bool header(const DbfHeader& header, const uint8_t* raw, size_t size) override {
    FUZZ_CHECK(!header_seen_, "header twice");
    FUZZ_CHECK(size == header.header_size, "raw header size");
    header_seen_ = true;
    return assembler_->header(header, raw, size);
  }
  bool body(const uint8_t* data, size_t size) override {
    FUZZ_CHECK(header_seen_, "body before the header");
    FUZZ_CHECK(size > 0 && size <= TABLE_BLOCK_SIZE, "block size");
    // Kept before the assembler is asked, so the block at which it stops the reading is included,
    // as it is in the outcome's table size.
    body_.insert(body_.end(), data, data + size);
    return assembler_->body(data, size);
  }
  bool progress(uint64_t input_used) override { return assembler_->progress(input_used); }

  bool header_seen() const { return header_seen_; }
  const std::vector<uint8_t>& body() const { return body_; }

 private:
  RecordAssembler* assembler_;
  bool header_seen_ = false;
  std::vector<uint8_t> body_;
};

// Reads the source once through the chain of sinks and checks the outcome against what they saw.
// The size is that of the raw input, even if the source is a filter over it. With compare_bytes
// false, the body is not held against data, which the reader then did not see as it is.
void read_once(const uint8_t* data, size_t size, ByteSource* source, TableOptions options,
               uint64_t max_records, bool compare_bytes) {
  ParsingSink parsing;
  RecordAssembler assembler(&parsing, max_records);
  KeepingSink sink(&assembler);
  const TableOutcome out = stream_table(source, options, &sink);

  // Relies on ok being the first and checksum_mismatch the last status.
  FUZZ_CHECK(out.status >= TableStatus::ok && out.status <= TableStatus::checksum_mismatch,
             "status out of range");
  if (out.status == TableStatus::not_a_table) {
    FUZZ_CHECK(out.header_problem != HeaderProblem::none, "no header problem");
    FUZZ_CHECK(!sink.header_seen(), "header handed on for no table");
    return;
  }
  FUZZ_CHECK(out.header_problem == HeaderProblem::none, "header problem for a table");
  FUZZ_CHECK(out.format == TableFormat::dbc || out.format == TableFormat::dbf, "format");
  FUZZ_CHECK(out.input_used <= size, "used more input than there is");
  const uint64_t header_size = out.header.header_size;
  FUZZ_CHECK(out.table_size == header_size + sink.body().size(), "table size and body differ");
  FUZZ_CHECK(out.table_size <= out.header.size_limit(), "table past its size limit");
  FUZZ_CHECK(parsing.delivered() == assembler.records_delivered(), "records counted");
  FUZZ_CHECK(assembler.records_delivered() <= out.header.records, "more records than declared");
  FUZZ_CHECK(assembler.records_delivered() <= max_records, "more records than the limit");
  if (out.status == TableStatus::ok) {
    // Not an equality: a complete table may be longer than declared, up to its size limit.
    FUZZ_CHECK(out.table_size >= out.header.declared_size(), "complete table too short");
    FUZZ_CHECK(assembler.records_delivered() == out.header.records, "records missing");
  }
  if (assembler.reached_limit()) {
    FUZZ_CHECK(out.status == TableStatus::stopped, "limit reached but not stopped");
    FUZZ_CHECK(assembler.records_delivered() == max_records, "limit not delivered");
  }
  // The survey finds the record at which the parsers turned each integer
  // column into doubles.
  for (size_t f = 0; f < out.header.fields.size() && sink.header_seen(); f++) {
    // The loop's condition on header_seen matters here: without a header there is no survey to
    // ask.
    if (column_kind(out.header.fields[f]) != ColumnKind::integer) continue;
    const TableSurvey& survey = parsing.survey();
    const uint64_t parsed = parsing.first_overflow().empty() ? NEVER : parsing.first_overflow()[f];
    FUZZ_CHECK(survey.integer_overflow_at[f] == parsed, "survey and parsers disagree");
  }

  if (!compare_bytes) return;
  // A plain table's body must be the file's own bytes after the header. It may be shorter, since a
  // record limit can stop the reading.
  if (out.format == TableFormat::dbf) {
    const size_t body_size = size - header_size;
    FUZZ_CHECK(sink.body().size() <= body_size &&
                   std::equal(sink.body().begin(), sink.body().end(), data + header_size),
               "plain body differs from the file");
    return;
  }
  // Without a whole check value there is no stream to decode.
  if (size < header_size + DBC_CHECK_VALUE_SIZE) return;
  const quarnelo_fuzz::ReferenceResult plain = quarnelo_fuzz::reference_decode(
      data + header_size + DBC_CHECK_VALUE_SIZE, size - header_size - DBC_CHECK_VALUE_SIZE);
  // Holds for every status: whatever was handed on is the beginning of the decoded stream.
  FUZZ_CHECK(sink.body().size() <= plain.output.size() &&
                 std::equal(sink.body().begin(), sink.body().end(), plain.output.begin()),
             "body is not the decoded stream");
  // The first five statuses need the whole stream decoded, with the same result and length. A
  // table that is too long ends exactly at its limit while the stream goes on. For the others,
  // such as a stopped reading, the comparison above is enough.
  switch (out.status) {
    case TableStatus::ok:
    case TableStatus::incomplete:
    case TableStatus::checksum_mismatch:
    case TableStatus::truncated:
    case TableStatus::damaged:
      FUZZ_CHECK(out.decoder_result == plain.result, "decoder result differs");
      FUZZ_CHECK(sink.body().size() == plain.output.size(), "body shorter than the stream");
      break;
    case TableStatus::too_long:
      FUZZ_CHECK(out.table_size == out.header.size_limit(), "too long before the limit");
      FUZZ_CHECK(header_size + plain.output.size() > out.header.size_limit(),
                 "too long but the stream is not");
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The choices of the second reading come from the bytes' own hash.
  uint32_t hash = 2166136261u;
  // Depends on the input alone, so a replayed input makes the same choices. The product wraps at
  // 32 bits, which is defined for unsigned numbers.
  for (size_t i = 0; i < size; i++) hash = (hash ^ data[i]) * 16777619u;

  BlockSource whole(data, size, SIZE_MAX);
  read_once(data, size, &whole, TableOptions(), UINT64_MAX, true);

  TableOptions forced;
  {
    BlockSource probe(data, size, SIZE_MAX);
    // Refuses the header at once, as only the detected format is wanted.
    struct NoSink : TableSink {
      bool header(const DbfHeader&, const uint8_t*, size_t) override { return false; }
      bool body(const uint8_t*, size_t) override { return false; }
    } none;
    const TableOutcome first = stream_table(&probe, TableOptions(), &none);
    // Whatever was not detected as dbf, even an input that is no table, is forced to dbf.
    forced.format = first.format == TableFormat::dbf ? TableFormat::dbc : TableFormat::dbf;
  }
  forced.verify = (hash & 1) != 0;
  // One value in four of bits 1 and 2 means no limit; otherwise the limit is 0 to 4 records. A
  // hash of 26 gives 13 % 4 = 1, so a limit, and 3 % 5 = 3 records.
  const uint64_t max_records = (hash >> 1) % 4 == 0 ? UINT64_MAX : (hash >> 3) % 5;
  // Blocks of 1 to 300 bytes; the added 1 keeps a read from returning 0 before the end.
  BlockSource blocks(data, size, 1 + (hash >> 8) % 300);
  read_once(data, size, &blocks, forced, max_records, true);

  TextModeScan scan;
  scan.feed(data, size);
  if (scan.shows_damage()) {
    BlockSource inner(data, size, 1 + (hash >> 16) % 64);
    TextModeUndo undo(&inner);
    // The reader sees the bytes after the undo filter, so they cannot be compared with the raw
    // input.
    read_once(data, size, &undo, TableOptions(), UINT64_MAX, false);
  }
  return 0;
}
