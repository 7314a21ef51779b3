#include "outcome_text.h"

#include <cstdio>
#include <cstring>

#include "dbf/content_kind.h"

namespace quarnelo {

namespace {

// The advice for a file that a download seems to have cut short or damaged.
const char* download_hint(Reader reader) {
  switch (reader) {
    case Reader::r:
      return "; download it again (with R's download.file(), use mode = \"wb\" so that the file "
             "is not changed on the way)";
    case Reader::tool:
    case Reader::python:
      return "; download it again, in binary mode so that the file is not changed on the way";
    case Reader::download:
      return "; the file on the server is probably damaged";
  }
  return "";
}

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
  return std::string("is ") + what + ", not a .dbc or .dbf file";
}

std::string not_a_table_hint(ContentKind content, Reader reader) {
  if (content != ContentKind::html && content != ContentKind::xml) return "";
  // A download that fetched the page twice has downloaded it again already.
  return std::string("; a web site sends such a page in place of a file it cannot serve") +
         (reader == Reader::download ? "" : ": download it again");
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
      return "is a compressed .dbc file, not a plain DBF table";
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
      return text;
    }
    case OutcomeKind::short_table:
      return "is damaged: the header promises " + format_count(header.records) +
             " records, the file holds " + format_count(records_held(table)) +
             ", though its compressed data ends as a whole stream does, so it was not cut short";
    case OutcomeKind::damaged:
      if (table.status == TableStatus::too_long) {
        return "is damaged: it decompresses to more than the " +
               format_count(header.declared_size()) + " bytes its header declares";
      }
      return "is damaged: its compressed data is not valid";
    case OutcomeKind::checksum_mismatch:
      return "is damaged: its stored CRC-32 is " + format_crc(table.stored_crc) +
             " but the table it holds has " + format_crc(table.computed_crc);
    case OutcomeKind::unverified_repair:
      return unverified_repair_text();
    case OutcomeKind::not_whole_table:
    case OutcomeKind::invalid_text:
    case OutcomeKind::changed:
    case OutcomeKind::disk_failure:
    case OutcomeKind::output_exists:
    case OutcomeKind::no_text_mode_damage:
    case OutcomeKind::too_many_partitions:
      return outcome.message;
    case OutcomeKind::interrupted:
      return "was interrupted";
  }
  return "could not be read";
}

std::string outcome_hint(const JobOutcome& outcome, Reader reader) {
  switch (outcome.kind) {
    case OutcomeKind::incomplete:
      // A download that fetched it twice knows how it came to be short.
      if (reader == Reader::download) return download_hint(reader);
      return std::string(", as when a download is cut short") + download_hint(reader);
    case OutcomeKind::short_table:
    case OutcomeKind::damaged:
    case OutcomeKind::checksum_mismatch:
      return download_hint(reader);
    case OutcomeKind::not_a_table:
      return not_a_table_hint(outcome.table.content, reader);
    case OutcomeKind::compressed_table:
      if (reader == Reader::r || reader == Reader::python) return ": read it with read_dbc()";
      if (reader == Reader::tool) return ": decompress it with dbc decompress";
      return "";
    case OutcomeKind::unverified_repair:
      if (reader == Reader::r) {
        return std::string("; repair it with dbc_repair(verify = FALSE) at your own risk") +
               download_hint(reader);
      }
      if (reader == Reader::tool) {
        return std::string("; repair it with dbc repair --no-verify at your own risk") +
               download_hint(reader);
      }
      if (reader == Reader::python) {
        return std::string("; the dbc program's dbc repair --no-verify can repair it at your own "
                           "risk") +
               download_hint(reader);
      }
      return download_hint(reader);
    default:
      return "";
  }
}

std::string outcome_words(const JobOutcome& outcome, Reader reader) {
  return outcome.message + outcome_hint(outcome, reader);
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
         "return and a line feed); the damage was undone and the table matches its CRC-32";
}

std::string plain_table_warning(bool dbc_name, const std::string& action) {
  return std::string("is not compressed: it is a plain DBF table") +
         (dbc_name ? " under a .dbc name" : "") + ", so it was " + action + " as it is";
}

std::string warning_hint(WarningKind kind, Reader reader) {
  if (kind != WarningKind::repaired) return "";
  switch (reader) {
    case Reader::r:
      return ". Download it in binary mode (download.file(..., mode = \"wb\")) to avoid this";
    case Reader::tool:
      return ". Download it in binary mode to avoid this; dbc repair restores the file";
    case Reader::python:
      return ". Download it in binary mode to avoid this";
    case Reader::download:
      break;
  }
  return "";
}

std::string warning_words(const JobWarning& warning, Reader reader) {
  return warning.message + warning_hint(warning.kind, reader);
}

std::string unverified_repair_text() {
  return "looks damaged by a download in text mode, but it stores no check value (CRC-32), "
         "so a repair could not be verified";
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
