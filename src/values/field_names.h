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

// Names (UTF-8) made syntactic and unique as R's read_dbc() makes them, as
// make.names(unique = TRUE) does in a UTF-8 locale: characters other than
// ASCII letters, digits, '.' and '_' become '.' (bytes beyond ASCII count as
// letters), an "X" goes before a name that does not start with a letter or
// a dot not followed by a digit, a '.' after a reserved word, and repeats get
// ".1", ".2", ... as make.unique() gives them.
std::vector<std::string> syntactic_names(std::vector<std::string> names);

}  // namespace quarnelo

#endif
