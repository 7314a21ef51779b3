/*
 * Maps the kind of a written column to a pair of type names, one for DuckDB and one for R, and
 * merges two such pairs into one. Lists of them are rendered as a read_csv() clause or as a small
 * CSV table. Both renderers pair names[j] with types[j], so `types` needs at least as many entries
 * as `names`.
 */
#include "csv_schema.h"

#include "csv_values.h"
#include "parquet/record_columns.h"

namespace quarnelo::tool {

CsvColumnType csv_column_type(const WrittenColumn& column) {
  switch (column.kind) {
    case ColumnKind::text:
      return {"VARCHAR", "character"};
    case ColumnKind::integer:
      // Width alone does not settle it: a field of width 5 whose column turned into doubles is
      // DOUBLE too.
      return column.width <= INT32_FIELD_WIDTH && !column.as_doubles
                 ? CsvColumnType{"INTEGER", "integer"}
                 : CsvColumnType{"DOUBLE", "numeric"};
    case ColumnKind::number:
      return {"DOUBLE", "numeric"};
    case ColumnKind::date:
      return {"DATE", "Date"};
    case ColumnKind::logical:
      return {"BOOLEAN", "logical"};
  }
  return {"VARCHAR", "character"};
}

CsvColumnType common_column_type(const CsvColumnType& a, const CsvColumnType& b) {
  if (a.duckdb == b.duckdb) return a;
  const auto numeric = [](const CsvColumnType& t) {
    return t.duckdb == "INTEGER" || t.duckdb == "DOUBLE";
  };
  // INTEGER with DOUBLE gives DOUBLE, which holds each 32-bit integer exactly; DATE with BOOLEAN
  // falls through to VARCHAR.
  if (numeric(a) && numeric(b)) return {"DOUBLE", "numeric"};
  return {"VARCHAR", "character"};
}

std::string duckdb_clause(const std::string& path, const std::vector<std::string>& names,
                          const std::vector<CsvColumnType>& types) {
  const auto quoted = [](const std::string& text) {
    std::string out = "'";
    // A quote is doubled, as SQL strings need: O'Brien becomes 'O''Brien'.
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  std::string clause = "read_csv(" + quoted(path) + ", header = true, types = {";
  for (size_t j = 0; j < names.size(); j++) {
    clause += (j == 0 ? "" : ", ") + quoted(names[j]) + ": " + quoted(types[j].duckdb);
  }
  return clause + "})";
}

std::string types_table(const std::vector<std::string>& names,
                        const std::vector<CsvColumnType>& types) {
  std::string text = "column,duckdb,r\n";
  for (size_t j = 0; j < names.size(); j++) {
    append_text_field(names[j].data(), names[j].size(), &text);
    text += "," + types[j].duckdb + "," + types[j].r + "\n";
  }
  return text;
}

}  // namespace quarnelo::tool
