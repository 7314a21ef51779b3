/*
 * Turns the leading bytes of a table into a DbfHeader and reports the first problem met. The fixed
 * part is read first, because its header size bounds the walk over the descriptors. Each
 * descriptor is checked before it is stored, and a running offset places its field in the record.
 */
#include "dbf_header.h"

namespace quarnelo {

const char* describe(HeaderProblem problem) {
  switch (problem) {
    case HeaderProblem::none:
      return "its header is sound";
    case HeaderProblem::too_short:
      return "it ends before the end of its header";
    case HeaderProblem::header_size_too_small:
      return "its header size is too small to hold a field";
    case HeaderProblem::no_fields:
      return "its header describes no field";
    case HeaderProblem::implausible_field:
      return "its header holds a field descriptor without a name, type or length";
    case HeaderProblem::fields_exceed_record:
      return "its fields do not fit in its record length";
  }
  return "its header is not understood";
}

namespace {

bool is_plausible(const uint8_t* descriptor) {
  const uint8_t type = descriptor[11];
  return descriptor[0] != 0 && type >= 0x20 && type < 0x7F && descriptor[16] != 0;
}

// A name that fills all 11 bytes has no NUL, so the scan is bounded by the count as well.
DbfField read_field(const uint8_t* descriptor, uint32_t offset) {
  DbfField field;
  uint32_t name_size = 0;
  while (name_size < 11 && descriptor[name_size] != 0) name_size++;
  field.name.assign(reinterpret_cast<const char*>(descriptor), name_size);
  field.type = static_cast<char>(descriptor[11]);
  field.offset = offset;
  field.length = descriptor[16];
  field.decimals = descriptor[17];
  return field;
}

}  // namespace

HeaderProblem parse_dbf_header(const uint8_t* bytes, size_t size, DbfHeader* header) {
  *header = DbfHeader();
  if (size < DBF_FIXED_SIZE) return HeaderProblem::too_short;
  header->version = bytes[0];
  header->update_year = bytes[1];
  header->update_month = bytes[2];
  header->update_day = bytes[3];
  header->records = read_le32(bytes + 4);
  header->header_size = header_size_field(bytes);
  header->record_length = read_le16(bytes + 10);
  if (header->header_size <= DBF_FIXED_SIZE) return HeaderProblem::header_size_too_small;
  // The descriptor loop relies on this: it checks positions against header_size only, not against
  // size.
  if (size < header->header_size) return HeaderProblem::too_short;

  // Offsets stay far below 2^32: at most 2047 descriptors of up to 255 bytes.
  uint32_t offset = 1;
  for (uint32_t at = DBF_FIXED_SIZE; at < header->header_size; at += DBF_DESCRIPTOR_SIZE) {
    // Tested before the whole-descriptor check, since the end byte may be the header's last: with
    // a header size of 65 it sits at 64, where 32 more bytes do not fit.
    if (bytes[at] == DBF_HEADER_END) {
      header->terminated = true;
      break;
    }
    if (at + DBF_DESCRIPTOR_SIZE > header->header_size) break;
    if (!is_plausible(bytes + at)) return HeaderProblem::implausible_field;
    header->fields.push_back(read_field(bytes + at, offset));
    // Lengths 10 and 5 give offsets 1 and 11 and a final 16, so the record length must be at least
    // 16.
    offset += header->fields.back().length;
  }
  if (header->fields.empty()) return HeaderProblem::no_fields;
  // `offset` is one past the last field's last byte.
  if (offset > header->record_length) return HeaderProblem::fields_exceed_record;
  return HeaderProblem::none;
}

}  // namespace quarnelo
