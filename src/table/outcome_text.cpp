#include "outcome_text.h"

#include <cstdio>
#include <cstring>

#include "dbf/content_kind.h"

namespace quarnelo {

namespace {

const char* const DOWNLOAD_HINT =
    "; download it again (with R's download.file(), use mode = \"wb\" so that the file is not "
    "changed on the way)";

}  // namespace

uint64_t records_held(const TableOutcome& table) {
  const DbfHeader& header = table.header;
  if (header.record_length == 0 || table.table_size <= header.header_size) return 0;
  const uint64_t records = (table.table_size - header.header_size) / header.record_length;
  return records < header.records ? records : header.records;
}

OutcomeKind outcome_kind(const TableOutcome& table, TableFormat asked) {
  if (asked == TableFormat::dbf && table.looks_compressed &&
      (table.status == TableStatus::incomplete || table.status == TableStatus::too_long)) {
    return OutcomeKind::compressed_table;
  }
  switch (table.status) {
    case TableStatus::ok:
      return OutcomeKind::ok;
    case TableStatus::stopped:
    case TableStatus::read_failed:
      return OutcomeKind::unreadable;
    case TableStatus::not_a_table:
      return OutcomeKind::not_a_table;
    case TableStatus::truncated:
      return OutcomeKind::incomplete;
    case TableStatus::incomplete:
      return table.format == TableFormat::dbc ? OutcomeKind::short_table : OutcomeKind::incomplete;
    case TableStatus::damaged:
    case TableStatus::too_long:
      return OutcomeKind::damaged;
    case TableStatus::checksum_mismatch:
      return OutcomeKind::checksum_mismatch;
  }
  return OutcomeKind::unreadable;
}

std::string describe_not_a_table(HeaderProblem problem, ContentKind content) {
  const char* what = describe(content);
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

std::string describe_outcome(const JobOutcome& outcome, uint64_t file_size) {
  const TableOutcome& table = outcome.table;
  const DbfHeader& header = table.header;
  switch (outcome.kind) {
    case OutcomeKind::ok:
      return "";
    case OutcomeKind::cannot_open:
      return std::string("cannot be opened (") + std::strerror(outcome.system_error) + ")";
    case OutcomeKind::unreadable:
      if (table.status == TableStatus::stopped) return "could not be read to its end";
      return std::string("could not be read (") + std::strerror(outcome.system_error) + ")";
    case OutcomeKind::not_a_table:
      return describe_not_a_table(table.header_problem, table.content);
    case OutcomeKind::compressed_table:
      return "is a compressed .dbc file, not a plain DBF table: read it with read_dbc() "
             "(or dbc decompress)";
    case OutcomeKind::incomplete: {
      std::string text = "is incomplete: ";
      const uint64_t held = records_held(table);
      if (held < header.records) {
        text += "the header promises " + format_count(header.records) + " records, the file holds " +
                format_count(held);
      } else {
        text += "its compressed data ends before the end of the table";
      }
      if (file_size != UNKNOWN_SIZE) text += " (the file has " + format_count(file_size) + " bytes)";
      return text + ", as when a download is cut short" + DOWNLOAD_HINT;
    }
    case OutcomeKind::short_table:
      return "is damaged: the header promises " + format_count(header.records) +
             " records, the file holds " + format_count(records_held(table)) +
             ", though its compressed data ends as a whole stream does, so it was not cut short" +
             DOWNLOAD_HINT;
    case OutcomeKind::damaged:
      if (table.status == TableStatus::too_long) {
        return "is damaged: it decompresses to more than the " +
               format_count(header.declared_size()) + " bytes its header declares" + DOWNLOAD_HINT;
      }
      return std::string("is damaged: its compressed data is not valid") + DOWNLOAD_HINT;
    case OutcomeKind::checksum_mismatch:
      return "is damaged: its stored CRC-32 is " + format_crc(table.stored_crc) +
             " but the table it holds has " + format_crc(table.computed_crc) + DOWNLOAD_HINT;
    case OutcomeKind::unverified_repair:
      return unverified_repair_text();
    case OutcomeKind::not_whole_table:
    case OutcomeKind::no_damage:
    case OutcomeKind::invalid_text:
    case OutcomeKind::changed:
    case OutcomeKind::disk_failure:
    case OutcomeKind::output_exists:
      return outcome.message;
    case OutcomeKind::interrupted:
      return "was interrupted";
  }
  return "could not be read";
}

std::string write_failure(int error) {
  return std::string("could not be written (") + std::strerror(error) +
         "); is the disk full, or the folder not writable?";
}

std::string scratch_failure(int error) {
  return std::string("cannot be written: no scratch folder can be made beside it (") +
         std::strerror(error) + ")";
}

std::string spool_failure(int error) {
  return std::string("cannot be kept in a temporary file to be read again (") +
         std::strerror(error) + "); is the temporary folder full?";
}

std::string repair_warning() {
  return "was damaged by a download in text mode (every line feed byte had become a carriage "
         "return and a line feed); the damage was undone and the table matches its CRC-32. "
         "Download it in binary mode (download.file(..., mode = \"wb\")) to avoid this";
}

std::string plain_table_warning(bool dbc_name, const std::string& action) {
  return std::string("is not compressed: it is a plain DBF table") +
         (dbc_name ? " under a .dbc name" : "") + ", so it was " + action + " as it is";
}

std::string unverified_repair_text() {
  return std::string(
             "looks damaged by a download in text mode, but it stores no check value (CRC-32), "
             "so a repair could not be verified; repair it with dbc_repair(verify = FALSE) at "
             "your own risk") +
         DOWNLOAD_HINT;
}

std::string repair_failed_note() {
  return " (undoing the damage of a download in text mode, which the file seems to show, "
         "did not help)";
}

std::string format_count(uint64_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string format_crc(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

}  // namespace quarnelo
