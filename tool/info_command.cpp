// dbc info: what the header of a .dbc file (or plain .dbf table) says, with
// nothing decompressed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "exit_status.h"
#include "table/outcome_text.h"
#include "values/field_names.h"
#include "help_request.h"
#include "table/table_source.h"
#include "values/civil_date.h"
#include "values/column_kind.h"
#include "read/table_inspect.h"
#include "table/table_job.h"

namespace quarnelo::tool {

namespace {

// The length of the valid UTF-8 character at `at`, or 0.
size_t utf8_character(const std::string& text, size_t at) {
  // Tries two, three, then four bytes and takes the first length that is valid; one byte is not
  // tried, as the caller handles ASCII itself. For E2 82 AC (the euro sign) two bytes fail and
  // three pass. A character cut off by the end of the text gives 0, since no length reaches past
  // it.
  for (size_t length = 2; length <= 4 && at + length <= text.size(); length++) {
    size_t kept = 0;
    if (is_utf8(reinterpret_cast<const uint8_t*>(text.data() + at), length, false, &kept)) {
      return length;
    }
  }
  return 0;
}

// Appends `text` as a JSON string. Valid UTF-8 is kept; quotes, backslashes
// and control characters are escaped; a byte that is not part of valid
// UTF-8 becomes U+FFFD.
void append_json_string(const std::string& text, std::string* out) {
  out->push_back('"');
  // Each pass moves `i` itself, by a whole character or by one byte, which is why the loop header
  // has no step.
  for (size_t i = 0; i < text.size();) {
    // Where plain char is signed, bytes from 0x80 up would be negative and miss the test below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = utf8_character(text, i);
      if (length == 0) {
        // The three bytes of U+FFFD. Only one input byte is passed over, so a valid character
        // right after a bad byte survives: FF C3 A9 gives U+FFFD and then é.
        out->append("\xEF\xBF\xBD");
        i++;
      } else {
        out->append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out->append(escaped);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
    i++;
  }
  out->push_back('"');
}

const char* const HELP =
    "Usage: dbc info FILE... [--json]\n"
    "\n"
    "Describes the table in each .dbc file (or plain .dbf table) from its header\n"
    "alone: its format, records, record length, header size, last update, stored\n"
    "CRC-32, and its fields with name, type letter, length, decimals and the type\n"
    "of column that the readers make of it. Field names are decoded to UTF-8, as\n"
    "UTF-8 when they are valid UTF-8 and as code page 850 otherwise. A FILE of -\n"
    "is standard input (read as a .dbc file).\n"
    "\n"
    "  --json      one JSON object per file, one per line\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 when every header was read, 1 when some could not be (each\n"
    "is named on standard error), 2 for bad usage.\n";

const std::vector<Option> OPTIONS = {{"json", 0, false}};

// What is shown of a header, in text.
struct Description {
  std::string format;
  std::string last_update;  // empty when the bytes are no valid date
  std::string stored_crc;   // empty for a plain table
  // One for each of the header's fields, in the same order; as_text() and as_json() index both
  // lists together.
  std::vector<std::string> names;
};

// Works out once what both forms of output show. A value that the file lacks is left empty here,
// and each form then words it in its own way.
Description describe_header(const TableInspection& inspection) {
  const DbfHeader& header = inspection.header;
  Description description;
  description.format = inspection.format == TableFormat::dbf ? "dbf" : "dbc";
  // The header counts years from 1900: a stored 124 means 2024.
  const int year = 1900 + header.update_year;
  // An invalid date is no error: the text then says "not a valid date" and the JSON has null.
  if (is_valid_date(year, header.update_month, header.update_day)) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", year, unsigned{header.update_month},
                  unsigned{header.update_day});
    description.last_update = date;
  }
  if (inspection.has_stored_crc) description.stored_crc = format_crc(inspection.stored_crc);
  description.names = decode_names(header, TextEncoding::bytes);
  return description;
}

// Characters, not bytes, so that columns of names line up.
size_t width_of(const std::string& utf8) {
  size_t width = 0;
  // Counts the bytes that do not continue a character; continuing bytes have the form 10xxxxxx.
  // "AÇÃO" is six bytes and counts as 4.
  for (const char c : utf8) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// Text that is already wide enough comes back whole, never cut, so a long value pushes its row to
// the right.
std::string padded(const std::string& text, size_t width) {
  const size_t have = width_of(text);
  return have >= width ? text : text + std::string(width - have, ' ');
}

// Counts bytes, which is enough for the plain numbers it is given.
std::string right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string as_text(const std::string& name, const TableInspection& inspection,
                    const Description& d, bool text_mode_damage) {
  const DbfHeader& header = inspection.header;
  char version[8];
  std::snprintf(version, sizeof version, "0x%02X", unsigned{header.version});
  // The three wordings are settled in turn, the later ones replacing the earlier: no checksum
  // found, a plain table that has none, and a stored value. A stored 0 is shown with "(none)"
  // after it, because it means that no checksum was recorded.
  std::string crc = "none: the file ends before it";
  if (inspection.format == TableFormat::dbf) crc = "none (a plain table)";
  if (!d.stored_crc.empty()) crc = inspection.stored_crc == 0 ? d.stored_crc + " (none)" : d.stored_crc;
  std::string text = name + "\n";
  text += "  format:        " + std::string(d.format == "dbf" ? ".dbf (plain table)" : ".dbc (compressed)") + "\n";
  text += "  version:       " + std::string(version) + "\n";
  text += "  last update:   " + (d.last_update.empty() ? std::string("not a valid date") : d.last_update) + "\n";
  text += "  records:       " + std::to_string(header.records) + "\n";
  text += "  record length: " + std::to_string(header.record_length) + " bytes\n";
  text += "  header size:   " + std::to_string(header.header_size) + " bytes\n";
  text += "  stored CRC-32: " + crc + "\n";
  if (text_mode_damage) {
    text += "  damaged by a download in text mode; decompress, csv and verify undo it\n";
  }
  text += "  fields:        " + std::to_string(header.fields.size()) + "\n";
  // Starts at 4, the length of the heading "name", so that shorter field names do not pull the
  // column in under it.
  size_t name_width = 4;
  for (const std::string& field_name : d.names) name_width = std::max(name_width, width_of(field_name));
  text += "    " + padded("name", name_width) + "  type  length  decimals  column\n";
  for (size_t i = 0; i < header.fields.size(); i++) {
    const DbfField& field = header.fields[i];
    // The widths 4, 6 and 8 are the lengths of the headings "type", "length" and "decimals", and
    // the two-space gaps match those of the heading line. A change to one line needs the same
    // change in the other.
    text += "    " + padded(d.names[i], name_width) + "  " + padded(std::string(1, field.type), 4) +
            "  " + right(std::to_string(field.length), 6) + "  " +
            right(std::to_string(field.decimals), 8) + "  " + describe(column_kind(field)) + "\n";
  }
  text.pop_back();  // Console::say ends the line
  return text;
}

// A JSON string, or null for an empty text (a value the file does not have).
void append_json_or_null(const std::string& text, std::string* json) {
  if (text.empty()) {
    *json += "null";
  } else {
    append_json_string(text, json);
  }
}

// Builds the object by hand on a single line, as the help promises. Text taken from the file or
// the command line goes through append_json_string(), which also escapes line breaks; numbers and
// the format's fixed word are added directly.
std::string as_json(const std::string& name, const TableInspection& inspection,
                    const Description& d, bool text_mode_damage) {
  const DbfHeader& header = inspection.header;
  std::string json = "{\"file\":";
  append_json_string(name, &json);
  json += ",\"format\":\"" + d.format + "\"";
  json += ",\"version\":" + std::to_string(header.version);
  json += ",\"last_update\":";
  append_json_or_null(d.last_update, &json);
  json += ",\"records\":" + std::to_string(header.records);
  json += ",\"record_length\":" + std::to_string(header.record_length);
  json += ",\"header_size\":" + std::to_string(header.header_size);
  json += ",\"stored_crc\":";
  append_json_or_null(d.stored_crc, &json);
  // The std::string at the front makes + join text; two character pointers cannot be added.
  json += std::string(",\"text_mode_damage\":") + (text_mode_damage ? "true" : "false");
  json += ",\"fields\":[";
  for (size_t i = 0; i < header.fields.size(); i++) {
    const DbfField& field = header.fields[i];
    // The comma goes before each field but the first, so a table without fields gives a valid
    // empty list.
    if (i > 0) json += ",";
    json += "{\"name\":";
    append_json_string(d.names[i], &json);
    json += ",\"type\":";
    // The type is a byte from the file and could be a quote or not ASCII, so it is escaped like
    // any text.
    append_json_string(std::string(1, field.type), &json);
    json += ",\"length\":" + std::to_string(field.length);
    json += ",\"decimals\":" + std::to_string(field.decimals);
    json += ",\"column\":\"" + std::string(describe(column_kind(field))) + "\"}";
  }
  return json + "]}";
}

}  // namespace

// Describes the inputs one after another, in the order given. An input that fails is named on
// standard error and skipped; it changes the exit status but does not stop the rest.
int run_info(const Arguments& arguments) {
  if (asks_for_help(arguments)) return show_help(HELP);
  const CommandLine line(arguments, OPTIONS);
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("info needs at least one FILE (see dbc info --help)");
  const bool json = line.has("json");
  bool failed = false;
  bool first = true;
  for (const std::string& input : inputs) {
    const std::string name = shown_name(input);
    const InputKind kind = examine_input(input);
    if (!kind.problem.empty()) {
      console().complain(name + ": " + kind.problem);
      failed = true;
      continue;
    }
    // A file's header as the readers take it, text-mode damage undone when
    // only so is it a header; a stream's as it comes.
    InputInspection found;
    // A regular file is inspected by its path. Anything else is opened here and read once as a
    // stream, with the format that input_format() gives for its kind and no undoing of text-mode
    // damage.
    if (kind.regular) {
      found = inspect_input(input, TableFormat::detect);
    } else {
      InputFile file(input, false);
      found.open_error = file.error();
      // There is no source when the opening failed; the error stored just above is then reported
      // below.
      if (file.source() != nullptr) found.table = inspect_table(file.source(), input_format(kind));
    }
    // The three checks follow the order of the work: opening, reading, making sense of the header.
    // Each failure leaves nothing for the later steps to judge, so the first one found is the one
    // reported.
    if (found.open_error != 0) {
      console().complain(name + ": cannot be opened (" + std::strerror(found.open_error) + ")");
      failed = true;
      continue;
    }
    const TableInspection& inspection = found.table;
    if (inspection.system_error != 0) {
      console().complain(name + ": could not be read (" + std::strerror(inspection.system_error) + ")");
      failed = true;
      continue;
    }
    if (inspection.problem != HeaderProblem::none) {
      console().complain(name + ": " + describe_not_a_table(inspection.problem, inspection.content) +
                         not_a_table_hint(inspection.content, Reader::tool));
      failed = true;
      continue;
    }
    const Description description = describe_header(inspection);
    if (json) {
      console().say(as_json(name, inspection, description, found.text_mode_damage));
    } else {
      // A blank line separates two descriptions. `first` is cleared only after one has been
      // printed, so inputs that failed before it leave no blank line at the top.
      if (!first) console().say("");
      console().say(as_text(name, inspection, description, found.text_mode_damage));
    }
    first = false;
  }
  return failed ? EXIT_SOME_FAILED : EXIT_ALL_GOOD;
}

}  // namespace quarnelo::tool
