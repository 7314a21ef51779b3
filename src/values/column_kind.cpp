/*
 * Maps a field's type letter and decimals to a column kind, and a kind to its printed name.
 */
#include "column_kind.h"

namespace quarnelo {

ColumnKind column_kind(const DbfField& field) {
  switch (field.type) {
    case 'N':
    case 'F':
      // The declared decimals decide, not the stored values: 'N' with 0 decimals is integer, with
      // 2 it is number.
      return field.decimals == 0 ? ColumnKind::integer : ColumnKind::number;
    case 'D':
      return ColumnKind::date;
    case 'L':
      return ColumnKind::logical;
    default:
      return ColumnKind::text;
  }
}

const char* describe(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::text:
      return "text";
    case ColumnKind::integer:
      return "integer";
    case ColumnKind::number:
      return "double";
    case ColumnKind::date:
      return "date";
    case ColumnKind::logical:
      return "logical";
  }
  return "text";
}

}  // namespace quarnelo
