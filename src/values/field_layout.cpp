/*
 * Translates column-to-field indexes into byte slices and kinds, in column order. Absent fields
 * keep the defaults assigned up front, width 0 and text.
 */
#include "field_layout.h"

namespace quarnelo {

bool lay_out_fields(const DbfHeader& header, const std::vector<int>& fields, FieldLayout* layout) {
  const size_t n = fields.size();
  layout->slices.assign(n, FieldSlice{0, 0});
  layout->kinds.assign(n, ColumnKind::text);
  layout->text_fields.clear();
  for (size_t j = 0; j < n; j++) {
    const int field = fields[j];
    if (field < 0) continue;
    if (static_cast<size_t>(field) >= header.fields.size()) return false;
    const DbfField& chosen = header.fields[static_cast<size_t>(field)];
    layout->slices[j] = FieldSlice{chosen.offset, chosen.length};
    layout->kinds[j] = column_kind(chosen);
  }
  // Goes over the whole header, not just the chosen fields, so unselected text fields are
  // collected too.
  for (const DbfField& field : header.fields) {
    if (column_kind(field) == ColumnKind::text) {
      layout->text_fields.push_back(FieldSlice{field.offset, field.length});
    }
  }
  return true;
}

}  // namespace quarnelo
