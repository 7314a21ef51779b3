#include "file_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "read/byte_source.h"
#include "read/table_stream.h"

namespace quarnelo {

namespace {

class CheckSink final : public TableSink {
 public:
  explicit CheckSink(const std::atomic<bool>* stop) : stop_(stop) {}
  bool header(const DbfHeader&, const uint8_t*, size_t) override { return going(); }
  bool body(const uint8_t*, size_t) override { return going(); }
  bool progress(uint64_t) override { return going(); }

 private:
  bool going() const { return stop_ == nullptr || !stop_->load(std::memory_order_relaxed); }
  const std::atomic<bool>* stop_;
};

std::string with_commas(uint64_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string hex_crc(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

uint64_t records_held(const TableOutcome& outcome) {
  const DbfHeader& header = outcome.header;
  if (header.record_length == 0 || outcome.table_size <= header.header_size) return 0;
  const uint64_t records = (outcome.table_size - header.header_size) / header.record_length;
  return records < header.records ? records : header.records;
}

std::string describe_problem(const TableOutcome& outcome) {
  switch (outcome.status) {
    case TableStatus::not_a_table: {
      const char* what = describe(outcome.content);
      if (what == nullptr) {
        return std::string("holds no DBF header (") + describe(outcome.header_problem) +
               "), so it is not a .dbc file";
      }
      return std::string("is ") + what + ", not a .dbc file";
    }
    case TableStatus::truncated:
    case TableStatus::incomplete: {
      const uint64_t held = records_held(outcome);
      if (held < outcome.header.records) {
        return "is incomplete: the header promises " + with_commas(outcome.header.records) +
               " records, the file holds " + with_commas(held);
      }
      return "is incomplete: its compressed data ends before the end of the table";
    }
    case TableStatus::damaged:
      return "is damaged: its compressed data is not valid";
    case TableStatus::too_long:
      return "is damaged: it decompresses to more than its header declares";
    case TableStatus::checksum_mismatch:
      return "is damaged: its stored CRC-32 is " + hex_crc(outcome.stored_crc) +
             " but the table it holds has " + hex_crc(outcome.computed_crc);
    case TableStatus::read_failed:
      return std::string("could not be read (") + std::strerror(outcome.system_error) + ")";
    case TableStatus::ok:
    case TableStatus::stopped:
      break;
  }
  return describe(outcome.status);
}

}  // namespace

FileCheck check_table_file(const std::string& path, const std::atomic<bool>* stop) {
  FileCheck check;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    check.result = CheckResult::unreadable;
    check.problem = std::string("cannot be opened (") + std::strerror(errno) + ")";
    return check;
  }
  FileSource source(file);
  CheckSink sink(stop);
  TableOptions options;
  options.format = TableFormat::detect;
  options.verify = true;
  const TableOutcome outcome = stream_table(&source, options, &sink);
  std::fclose(file);
  check.crc_checked = outcome.crc_checked;
  if (outcome.status == TableStatus::ok) return check;
  if (outcome.status == TableStatus::stopped) {
    check.result = CheckResult::stopped;
  } else {
    check.result =
        outcome.status == TableStatus::read_failed ? CheckResult::unreadable : CheckResult::unsound;
    check.problem = describe_problem(outcome);
  }
  return check;
}

}  // namespace quarnelo
