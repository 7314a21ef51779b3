// The names by which R code gives a table's format and a text encoding.
#ifndef QUARNELO_BINDING_TABLE_FORMAT_H
#define QUARNELO_BINDING_TABLE_FORMAT_H

#include <string>

#include "values/column_kind.h"
#include "read/table_stream.h"
#include "table/file_plan.h"
#include "values/text_encoding.h"

namespace quarnelo {

// "detect", "dbc" or "dbf".
TableFormat format_from_name(const std::string& name);
const char* format_name(TableFormat format);

// R's names of the text decodings (table/file_plan.h): "auto", "utf8",
// "cp850", "latin1" or "bytes".
TextDecoding decoding_from_name(const std::string& name);
const char* encoding_name(TextEncoding encoding);

// R's names of the column kinds: "text", "integer", "double", "date",
// "logical".
ColumnKind kind_from_name(const std::string& name);

// Plain names of the statuses, for R code: "ok", "stopped", ...
const char* status_name(TableStatus status);

}  // namespace quarnelo

#endif
