// The words of the table job: what went wrong with an input, in an analyst's
// words that follow its name ("FILE is incomplete: ..." in R, "FILE: is
// incomplete: ..." in the tool), and the words of its warnings. They say what
// is wrong, the same for every reader; what to do about it differs (R's
// download.file(), the tool's dbc repair, a download that fetched the file
// twice in vain), so each reader's advice is given apart, to follow them.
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

// Who reads the words, and so what they are advised to do.
enum class Reader {
  r,         // the R functions
  tool,      // the dbc program
  python,    // the Python package
  download,  // the report of a download whose two fetches both failed the check
};

// The message of a failed outcome, without advice; `file_size` is the
// input's size, or UNKNOWN_SIZE.
std::string describe_outcome(const JobOutcome& outcome, uint64_t file_size);

// What `reader` is advised to do about a failed outcome, to follow its
// message ("; download it again ..."); empty when there is nothing to add.
std::string outcome_hint(const JobOutcome& outcome, Reader reader);

// The message followed by the advice for `reader`.
std::string outcome_words(const JobOutcome& outcome, Reader reader);

// Why bytes that should start a table do not, and what `reader` is advised
// to do about it.
std::string describe_not_a_table(HeaderProblem problem, ContentKind content);
std::string not_a_table_hint(ContentKind content, Reader reader);

// The whole records in the part of the table that was decoded.
uint64_t records_held(const TableOutcome& table);

// Why an output failed: a write (with its errno), the scratch folder, the
// spool of a stream.
std::string write_failure(int error);
std::string scratch_failure(int error);
std::string spool_failure(int error);

// The warnings: text-mode damage undone; a plain table taken as it is
// (`dbc_name`: whether its name says ".dbc"; `action`: "read", "copied");
// and what `reader` is advised to do about a warning, to follow it.
std::string repair_warning();
std::string plain_table_warning(bool dbc_name, const std::string& action);
std::string warning_hint(WarningKind kind, Reader reader);
// A warning's message followed by the advice for `reader`.
std::string warning_words(const JobWarning& warning, Reader reader);

// A repair that no CRC-32 can confirm (its advice is outcome_hint()'s for
// unverified_repair), and the note added to a failure that a repair did not
// mend.
std::string unverified_repair_text();
std::string repair_failed_note();

// A count with thousands separated by commas: 17,482.
std::string format_count(uint64_t count);

// Eight hexadecimal digits, as a CRC-32 is shown.
std::string format_crc(uint32_t crc);

}  // namespace quarnelo

#endif
