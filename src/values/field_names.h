// Field names as text: DBF headers store them as bytes of the table's own
// encoding, which they do not name.
#ifndef QUARNELO_VALUES_FIELD_NAMES_H
#define QUARNELO_VALUES_FIELD_NAMES_H

#include <string>
#include <vector>

#include "dbf/dbf_header.h"
#include "values/text_encoding.h"

namespace quarnelo {

// Whether every name is valid UTF-8 (a character cut off at its end allowed).
bool names_are_utf8(const DbfHeader& header);

// Whether every name is ASCII, so that every encoding reads it alike.
bool names_are_ascii(const DbfHeader& header);

// The names in UTF-8, decoded from `encoding`; for TextEncoding::bytes, as
// the header alone suggests: UTF-8 when they all are, else code page 850.
std::vector<std::string> decode_names(const DbfHeader& header, TextEncoding encoding);

}  // namespace quarnelo

#endif
