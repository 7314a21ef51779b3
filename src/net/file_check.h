// The check that a downloaded file passes before it is published, and that a
// file already in the destination passes to count as a copy of the server's:
// the table job's checks (table/table_job.h) with no output and no repair:
// the whole table decoded, its size held to what its header declares, its
// records counted and its stored CRC-32 compared, and a file that holds no
// table at all (an HTML error page, an archive) named as such. The words are
// the job's; the advice is a download's own (table/outcome_text.h).
#ifndef QUARNELO_NET_FILE_CHECK_H
#define QUARNELO_NET_FILE_CHECK_H

#include <atomic>
#include <string>

namespace quarnelo {

enum class CheckResult {
  sound,    // the table reads whole, and matches its CRC-32 where it stores one
  unsound,  // see `problem`
  unreadable,  // the file could not be opened or read (see `problem`)
  stopped,  // `stop` was set
};

struct FileCheck {
  CheckResult result = CheckResult::sound;
  // What is wrong, in words that follow the file's name: "is incomplete:
  // the header promises 1,204 records, the file holds 310".
  std::string problem;
  // For unsound, what a download whose fetches both failed the check adds
  // to its report: "; the file on the server is probably damaged", or empty.
  std::string hint;
  bool crc_checked = false;
};

// Checks the file at `path` (a native path). Stops soon after `stop`
// becomes true, when given.
FileCheck check_table_file(const std::string& path, const std::atomic<bool>* stop);

}  // namespace quarnelo

#endif
