// How many records of a file a reader makes rows for, from its header alone
// (as the table job reads it), for every front-end that fills columns (R's
// read_dbc(), Python's): no more than the header declares, the file can hold
// or the limit leaves.
#ifndef QUARNELO_TABLE_RECORD_PLAN_H
#define QUARNELO_TABLE_RECORD_PLAN_H

#include <cstdint>
#include <string>

#include "read/table_stream.h"

namespace quarnelo {

// An implode stream of n bytes decodes to at most about 200 n bytes (a
// longest match at a near distance costs 22 bits), so that a damaged header
// cannot make the reader allocate for more records than the file can hold.
constexpr uint64_t MOST_BYTES_PER_STREAM_BYTE = 200;

// `wanted` rows are made for the file, and the stream stops after `most`
// records, or goes to its end, so that its check value is compared, when
// the limit does not cut the table short.
struct RecordPlan {
  uint64_t wanted = 0;
  uint64_t most = UINT64_MAX;
};

// With the header the job reads (as it is, or with text-mode damage undone
// when only so is it a header); nothing wanted when there is none.
RecordPlan plan_records(const std::string& path, TableFormat format, uint64_t limit);

}  // namespace quarnelo

#endif
