#include "field_names.h"

namespace quarnelo {

namespace {

TextValue name_bytes(const DbfField& field) {
  return TextValue{reinterpret_cast<const uint8_t*>(field.name.data()),
                   static_cast<uint32_t>(field.name.size())};
}

}  // namespace

bool names_are_utf8(const DbfHeader& header) {
  for (const DbfField& field : header.fields) {
    const TextValue name = name_bytes(field);
    size_t kept = 0;
    if (!is_utf8(name.data, name.size, true, &kept)) return false;
  }
  return true;
}

bool names_are_ascii(const DbfHeader& header) {
  for (const DbfField& field : header.fields) {
    const TextValue name = name_bytes(field);
    if (!is_ascii(name.data, name.size)) return false;
  }
  return true;
}

std::vector<std::string> decode_names(const DbfHeader& header, TextEncoding encoding) {
  if (encoding == TextEncoding::bytes) {
    encoding = names_are_utf8(header) ? TextEncoding::utf8 : TextEncoding::cp850;
  }
  std::vector<std::string> names;
  for (const DbfField& field : header.fields) {
    std::string name;
    append_utf8(name_bytes(field), encoding, &name);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace quarnelo
