// The columns of several tables read as one: matched by name, in the order
// in which they first appear; a column that a table lacks is missing in its
// rows; a column whose kind differs between tables takes the kind that loses
// nothing of any of them (doubles for integers and doubles, else the stored
// text).
#ifndef QUARNELO_VALUES_COLUMN_UNION_H
#define QUARNELO_VALUES_COLUMN_UNION_H

#include <string>
#include <vector>

#include "values/column_kind.h"

namespace quarnelo {

// The kind that loses nothing of each of `kinds` (not empty).
ColumnKind common_kind(const std::vector<ColumnKind>& kinds);

struct UnitedColumn {
  std::string name;
  ColumnKind kind;
  // Per table, the index of its field of that name, or -1.
  std::vector<int> fields;
  // Whether the tables that hold the column hold it with different kinds.
  bool mixed = false;
};

// The union of the columns of tables whose fields have `names` and `kinds`
// (one list of each per table). Of names repeated within a table, the first
// counts.
std::vector<UnitedColumn> unite_columns(const std::vector<std::vector<std::string>>& names,
                                        const std::vector<std::vector<ColumnKind>>& kinds);

}  // namespace quarnelo

#endif
