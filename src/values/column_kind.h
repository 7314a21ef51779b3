// The type of the column that each field becomes, by the rules of R's
// foreign::read.dbf(): numeric fields ('N', 'F') without decimals are
// integers (of any width: a value beyond the integer range turns the column
// into doubles as it is read), other numeric fields doubles; 'D' is a date
// and 'L' a logical; every other type is text.
#ifndef QUARNELO_VALUES_COLUMN_KIND_H
#define QUARNELO_VALUES_COLUMN_KIND_H

#include <cstdint>

#include "dbf/dbf_header.h"

namespace quarnelo {

enum class ColumnKind : uint8_t { text, integer, number, date, logical };

ColumnKind column_kind(const DbfField& field);

// "text", "integer", "double", "date", "logical".
const char* describe(ColumnKind kind);

}  // namespace quarnelo

#endif
