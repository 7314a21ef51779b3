/*
 * Turns the result of reading a table into the words that follow the file's name in a message.
 * describe_failure() settles what concerns the whole reading (not opened, succeeded, a repair that
 * cannot be verified) and leaves the rest to describe_outcome(), which has one wording for each
 * status. Where records are missing, the text compares the header's count with the number that fit
 * in the bytes decoded. The functions keep no state and print nothing; the caller adds the name.
 */
#include "failure_text.h"

#include <cstdio>
#include <cstring>

#include "dbf/content_kind.h"

namespace quarnelo::tool {

namespace {

const char* const DOWNLOAD_HINT =
    "; download it again (with R's download.file(), use mode = \"wb\" so that the file is not "
    "changed on the way)";

// The whole records in the part of the table that was decoded.
uint64_t records_held(const TableOutcome& outcome) {
  const DbfHeader& header = outcome.header;
  // Keeps the division from a zero divisor and the unsigned subtraction from wrapping when the
  // table ends inside its header.
  if (header.record_length == 0 || outcome.table_size <= header.header_size) return 0;
  // A record cut short does not count: with a header of 100 bytes, records of 50 and 275 bytes
  // decoded, 175 / 50 gives 3.
  const uint64_t records = (outcome.table_size - header.header_size) / header.record_length;
  // Bytes after the last record could make the quotient larger than the header's count, so that
  // count is the limit.
  return records < header.records ? records : header.records;
}

}  // namespace

std::string describe_not_a_table(HeaderProblem problem, ContentKind content) {
  const char* what = describe(content);
  // Content without a description of its own is reported by what is wrong with the header instead.
  if (what == nullptr) {
    return std::string("holds no DBF header (") + describe(problem) +
           "), so it is not a .dbc or .dbf file";
  }
  std::string text = std::string("is ") + what + ", not a .dbc or .dbf file";
  if (content == ContentKind::html || content == ContentKind::xml) {
    text += "; a web site sends such a page in place of a file it cannot serve: download it again";
  }
  return text;
}

namespace {

std::string describe_outcome(const TableOutcome& outcome, uint64_t file_size) {
  const DbfHeader& header = outcome.header;
  switch (outcome.status) {
    case TableStatus::ok:
      return "";
    case TableStatus::stopped:
      return "could not be read to its end";
    case TableStatus::read_failed:
      return std::string("could not be read (") + std::strerror(outcome.system_error) + ")";
    case TableStatus::not_a_table:
      return describe_not_a_table(outcome.header_problem, outcome.content);
    case TableStatus::truncated: {
      std::string text = "is incomplete: ";
      const uint64_t held = records_held(outcome);
      // The data can also stop after the last whole record but before the end of the table. Both
      // counts are then equal and would explain nothing, so the other wording is used.
      if (held < header.records) {
        text += "the header promises " + format_count(header.records) + " records, the file holds " +
                format_count(held);
      } else {
        text += "its compressed data ends before the end of the table";
      }
      if (file_size != UNKNOWN_SIZE) text += " (the file has " + format_count(file_size) + " bytes)";
      return text + ", as when a download is cut short" + DOWNLOAD_HINT;
    }
    case TableStatus::incomplete:
      return "is incomplete: the header promises " + format_count(header.records) +
             " records, the file holds " + format_count(records_held(outcome)) +
             ", as when a download is cut short" + DOWNLOAD_HINT;
    case TableStatus::damaged:
      return std::string("is damaged: its compressed data is not valid") + DOWNLOAD_HINT;
    case TableStatus::too_long:
      return "is damaged: it decompresses to more than the " + format_count(header.declared_size()) +
             " bytes its header declares" + DOWNLOAD_HINT;
    case TableStatus::checksum_mismatch:
      return "is damaged: its stored CRC-32 is " + format_crc(outcome.stored_crc) +
             " but the table it holds has " + format_crc(outcome.computed_crc) + DOWNLOAD_HINT;
  }
  // Reached only when the status is none of the values named above.
  return "could not be read";
}

}  // namespace

std::string describe_failure(const TableReading& reading, uint64_t file_size) {
  // Tested first: a file that was not opened has no outcome worth describing.
  if (reading.open_error != 0) {
    return std::string("cannot be opened (") + std::strerror(reading.open_error) + ")";
  }
  if (reading.succeeded()) return "";
  // Comes before the outcome's own text, so that the suspected cause is named rather than the
  // decoding error it led to.
  if (reading.repair == Repair::unverifiable) {
    return "looks damaged by a download in text mode, but it stores no CRC-32, so a repair "
           "could not be verified" + std::string(DOWNLOAD_HINT);
  }
  std::string text = describe_outcome(reading.outcome, file_size);
  if (reading.repair == Repair::failed) {
    text += " (undoing the damage of a download in text mode, which the file seems to show, "
            "did not help)";
  }
  return text;
}

std::string write_failure(int error) {
  return std::string("could not be written (") + std::strerror(error) +
         "); is the disk full, or the folder not writable?";
}

std::string scratch_failure(int error) {
  return std::string("cannot be written: no scratch folder can be made beside it (") +
         std::strerror(error) + ")";
}

std::string repair_warning() {
  return "was damaged by a download in text mode (every line feed byte had become a carriage "
         "return and a line feed); the damage was undone and the table matches its CRC-32. "
         "Download it in binary mode to avoid this";
}

std::string format_count(uint64_t count) {
  std::string digits = std::to_string(count);
  // Works from the right, so an inserted comma never moves a place still to be visited: 1234567
  // becomes 1234,567 (at = 7), then 1,234,567 (at = 4), and at = 1 ends the loop. Up to three
  // digits stay as they are.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string format_crc(uint32_t crc) {
  // Eight digits and the closing null. Leading zeros are kept: 0x1a2b gives 00001a2b.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

}  // namespace quarnelo::tool
