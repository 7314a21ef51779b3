// The text-mode repair as a job: a ".dbc" file damaged by a download in text
// mode (every 0x0A written as 0x0D 0x0A, read/text_mode.h) written out with
// the damage undone, into a scratch folder beside the output; what was
// written is decoded and checked against its CRC-32, then published.
#ifndef QUARNELO_SINKS_REPAIR_JOB_H
#define QUARNELO_SINKS_REPAIR_JOB_H

#include <string>

#include "table/table_job.h"

namespace quarnelo {

struct RepairOptions {
  // Accept only a repair that matches a stored CRC-32; without, a file that
  // stores none (0) is repaired as it reads.
  bool verify = true;
  // Replace an existing output.
  bool replace = false;
};

// Repairs `input` into `output`. A file that does not show the damage is
// no_text_mode_damage, and nothing is written. Failures of the output are
// disk_failure (worded for the output's name, never naming the scratch
// folder) and output_exists; the others are read after the input's name.
JobOutcome run_repair_job(const std::string& input, const std::string& output,
                          const RepairOptions& options, JobWatch* watch);

}  // namespace quarnelo

#endif
