/*
 * Translates between the strings R code uses and the enums of the reader. Unknown names coming in
 * throw an RError that quotes the name, while values without a name going out become "unknown", so
 * the two directions fail differently.
 */
#include "table_format.h"

#include "r_guard.h"

namespace quarnelo {

TableFormat format_from_name(const std::string& name) {
  if (name == "detect") return TableFormat::detect;
  if (name == "dbc") return TableFormat::dbc;
  if (name == "dbf") return TableFormat::dbf;
  throw RError{"unknown table format \"" + name + "\""};
}

const char* format_name(TableFormat format) {
  switch (format) {
    case TableFormat::dbc: return "dbc";
    case TableFormat::dbf: return "dbf";
    // Not symmetric with format_from_name: "detect" is accepted as a request, but is no format a
    // table can have, so it comes out as "unknown".
    case TableFormat::detect: break;
  }
  return "unknown";
}

TextDecoding decoding_from_name(const std::string& name) {
  TextDecoding decoding;
  // The three-argument overload reports an unknown name by returning false; decoding has no
  // initial value and is read only after success.
  if (!decoding_from_name(name, Reader::r, &decoding)) {
    throw RError{"unknown text encoding \"" + name + "\""};
  }
  return decoding;
}

const char* encoding_name(TextEncoding encoding) { return encoding_name(encoding, Reader::r); }

ColumnKind kind_from_name(const std::string& name) {
  if (name == "text") return ColumnKind::text;
  if (name == "integer") return ColumnKind::integer;
  // R's "double" is the kind called number here; the other names match their enumerators.
  if (name == "double") return ColumnKind::number;
  if (name == "date") return ColumnKind::date;
  if (name == "logical") return ColumnKind::logical;
  throw RError{"unknown column kind \"" + name + "\""};
}

const char* status_name(TableStatus status) {
  switch (status) {
    case TableStatus::ok: return "ok";
    case TableStatus::stopped: return "stopped";
    case TableStatus::read_failed: return "read_failed";
    case TableStatus::not_a_table: return "not_a_table";
    case TableStatus::truncated: return "truncated";
    case TableStatus::damaged: return "damaged";
    case TableStatus::too_long: return "too_long";
    case TableStatus::incomplete: return "incomplete";
    case TableStatus::checksum_mismatch: return "checksum_mismatch";
  }
  return "unknown";
}

}  // namespace quarnelo
