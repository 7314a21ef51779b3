/*
 * Inspects an input's header and size, then takes the smallest of its declared count, a size bound
 * and the caller's limit.
 */
#include "record_plan.h"

#include <algorithm>

#include "table/table_source.h"

namespace quarnelo {

RecordPlan plan_records(const std::string& path, TableFormat format, uint64_t limit) {
  RecordPlan plan;
  const InputInspection found = inspect_input(path, format);
  const TableInspection& inspection = found.table;
  if (found.open_error != 0 || inspection.problem != HeaderProblem::none ||
      inspection.system_error != 0) {
    return plan;
  }
  const DbfHeader& header = inspection.header;
  uint64_t records = header.records;
  // Compared with the declared count, before the size bound below can lower it.
  if (limit < records) plan.most = limit;
  if (inspection.file_size != UNKNOWN_SIZE && header.record_length != 0) {
    const uint64_t most_bytes = inspection.format == TableFormat::dbf
                                    ? inspection.file_size
                                    : inspection.file_size * MOST_BYTES_PER_STREAM_BYTE;
    // The + 1 leaves room for a partial last record: 1,000 plain bytes at 300 each give 3 + 1 = 4.
    records = std::min(records, most_bytes / header.record_length + 1);
  }
  plan.wanted = std::min(records, limit);
  return plan;
}

}  // namespace quarnelo
