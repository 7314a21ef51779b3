// The words of the table job: what went wrong with an input, in an analyst's
// words that follow its name ("FILE is incomplete: ..." in R, "FILE: is
// incomplete: ..." in the tool), and the words of its warnings. Both
// front-ends show these texts as they are.
#ifndef QUARNELO_TABLE_OUTCOME_TEXT_H
#define QUARNELO_TABLE_OUTCOME_TEXT_H

#include <cstdint>
#include <string>

#include "table_job.h"

namespace quarnelo {

// The kind of a failed reading of a table asked for in `asked` format:
// a stream that runs out of input is a cut download (incomplete), one that
// reaches its end code before the records its header promises is damage
// (short_table); a plain table that ends early is incomplete.
OutcomeKind outcome_kind(const TableOutcome& table, TableFormat asked);

// The message of a failed outcome; `file_size` is the input's size, or
// UNKNOWN_SIZE.
std::string describe_outcome(const JobOutcome& outcome, uint64_t file_size);

// Why bytes that should start a table do not.
std::string describe_not_a_table(HeaderProblem problem, ContentKind content);

// The whole records in the part of the table that was decoded.
uint64_t records_held(const TableOutcome& table);

// Why an output failed: a write (with its errno), the scratch folder, the
// spool of a stream.
std::string write_failure(int error);
std::string scratch_failure(int error);
std::string spool_failure(int error);

// The warnings: text-mode damage undone; a plain table taken as it is
// (`dbc_name`: whether its name says ".dbc"; `action`: "read", "copied").
std::string repair_warning();
std::string plain_table_warning(bool dbc_name, const std::string& action);

// A repair that no CRC-32 can confirm, and the note added to a failure that
// a repair did not mend.
std::string unverified_repair_text();
std::string repair_failed_note();

// A count with thousands separated by commas: 17,482.
std::string format_count(uint64_t count);

// Eight hexadecimal digits, as a CRC-32 is shown.
std::string format_crc(uint32_t crc);

}  // namespace quarnelo

#endif
