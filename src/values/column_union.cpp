/*
 * Merges the column lists of several tables in two passes. The first gives each distinct name a
 * position and records which field holds it in each table; the second settles each column's kind,
 * once all the tables that hold it are known.
 */
#include "column_union.h"

#include <unordered_map>

namespace quarnelo {

ColumnKind common_kind(const std::vector<ColumnKind>& kinds) {
  bool all_same = true;
  bool all_numeric = true;
  for (const ColumnKind kind : kinds) {
    all_same = all_same && kind == kinds.front();
    all_numeric = all_numeric && (kind == ColumnKind::integer || kind == ColumnKind::number);
  }
  // Equal kinds stay as they are, so dates with dates remain dates; integer with number gives
  // number, and date with integer gives text. An empty list would make front() undefined.
  if (all_same) return kinds.front();
  return all_numeric ? ColumnKind::number : ColumnKind::text;
}

std::vector<UnitedColumn> unite_columns(const std::vector<std::vector<std::string>>& names,
                                        const std::vector<std::vector<ColumnKind>>& kinds) {
  const size_t tables = names.size();
  std::vector<UnitedColumn> columns;
  std::unordered_map<std::string, size_t> index;
  for (size_t t = 0; t < tables; t++) {
    for (size_t i = 0; i < names[t].size(); i++) {
      auto found = index.find(names[t][i]);
      if (found == index.end()) {
        found = index.emplace(names[t][i], columns.size()).first;
        columns.push_back(UnitedColumn{names[t][i], kinds[t][i], std::vector<int>(tables, -1)});
      }
      int& field = columns[found->second].fields[t];
      if (field < 0) field = static_cast<int>(i);
    }
  }
  for (UnitedColumn& column : columns) {
    std::vector<ColumnKind> present;
    for (size_t t = 0; t < tables; t++) {
      if (column.fields[t] >= 0) present.push_back(kinds[t][static_cast<size_t>(column.fields[t])]);
    }
    // Never empty, since a column exists only because some table holds it. This replaces the
    // provisional kind from the first pass.
    column.kind = common_kind(present);
    for (const ColumnKind kind : present) column.mixed = column.mixed || kind != present.front();
  }
  return columns;
}

}  // namespace quarnelo
