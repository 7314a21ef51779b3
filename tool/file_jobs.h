// The commands that write one output for each input (decompress, compress,
// parquet, repair): the outputs checked before any job starts, an input
// that cannot be read or an output that may not be written refused in its
// turn (refusal_before_job()), the progress line, the jobs in up to N
// threads (job_pool.h) and the exit status.
#ifndef QUARNELO_DBC_FILE_JOBS_H
#define QUARNELO_DBC_FILE_JOBS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "job_pool.h"
#include "job_watch.h"

namespace quarnelo::tool {

// One input's job, as its work sees it.
struct FileJob {
  size_t index;
  const std::string& input;   // as given ("-" for standard input)
  const std::string& name;    // as shown
  const std::string& output;
  ToolWatch* watch;
};

// The work of one job, which tells what it has to say in `report`; an
// interrupted job says nothing.
using FileWork = std::function<void(const FileJob& job, JobReport* report)>;

struct FileBatch {
  const char* verb = "";  // of the progress line: "decompressing"
  size_t threads = 1;
  bool replace = false;   // outputs that exist may be replaced
  unsigned readings = 1;  // how many times a job reads its input, for progress
};

// Runs `work` on each input whose job is not refused. Returns the exit
// status: all good, some failed, or interrupted (said on the console).
int run_file_jobs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                  const FileBatch& batch, const FileWork& work);

// What the tool says of a job's outcome: its failure (failure_line(), with
// the output as `output` shows it) or its warnings; nothing when interrupted.
void tell_outcome(const JobOutcome& outcome, const std::string& name, const std::string& output,
                  JobReport* report);

}  // namespace quarnelo::tool

#endif
