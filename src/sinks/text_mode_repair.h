// The repair of a ".dbc" file damaged by a download in text mode, kept as a
// file (R's dbc_repair(), `dbc repair`): every 0x0D before a 0x0A dropped
// (read/text_mode.h), written into a scratch folder beside the output, and
// published only when the table that the written file holds is whole and
// matches its stored CRC-32. A file that does not show the damage's mark
// (read/text_mode.h: at least one line feed, and every one after a carriage
// return) is not repaired.
#ifndef QUARNELO_SINKS_TEXT_MODE_REPAIR_H
#define QUARNELO_SINKS_TEXT_MODE_REPAIR_H

#include <string>

#include "table/table_job.h"

namespace quarnelo {

struct RepairRequest {
  bool replace = false;  // replace an existing output
  // Demand the CRC-32; without it, a repaired table that is whole but
  // stores no CRC-32 (a stored 0) is kept too.
  bool verify = true;
};

// Repairs the file `input` into `output` (both files, not standard streams).
// Failures are the outcome's: no_damage, unverified_repair, those of the
// table in the repaired file (checksum_mismatch, damaged, ...), disk_failure,
// output_exists, interrupted. The table's outcome is that of the repaired
// file.
JobOutcome repair_text_mode_file(const std::string& input, const std::string& output,
                                 const RepairRequest& request, JobWatch* watch);

}  // namespace quarnelo

#endif
