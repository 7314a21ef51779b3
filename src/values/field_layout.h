// Where the fields chosen for a reader's columns lie in a table's records,
// and the kind of each: the one rule by which every reader of records (R's
// columns, the Parquet columns) maps its columns onto a header.
#ifndef QUARNELO_VALUES_FIELD_LAYOUT_H
#define QUARNELO_VALUES_FIELD_LAYOUT_H

#include <vector>

#include "column_kind.h"
#include "dbf/dbf_header.h"
#include "text_encoding.h"

namespace quarnelo {

struct FieldLayout {
  std::vector<FieldSlice> slices;       // per column; width 0 when the file lacks the field
  std::vector<ColumnKind> kinds;        // per column: the field's own kind (text when absent)
  std::vector<FieldSlice> text_fields;  // every text field of the header, for "auto"
};

// Lays `fields` (per column, the index of its field in the header, or -1
// when the file lacks it) over `header`. False when an index names no field
// of the header (the file changed since it was planned).
bool lay_out_fields(const DbfHeader& header, const std::vector<int>& fields, FieldLayout* layout);

}  // namespace quarnelo

#endif
