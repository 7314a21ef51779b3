// The outcome of reading a table, as entries of an R list.
#ifndef QUARNELO_BINDING_OUTCOME_LIST_H
#define QUARNELO_BINDING_OUTCOME_LIST_H

#include <string>
#include <vector>

#include "r_lists.h"
#include "read/table_stream.h"
#include "table/table_job.h"

namespace quarnelo {

// status, format, reason, content, declared_size, table_size, input_used,
// stored_crc, computed_crc, crc_checked, decoder_result, system_error,
// system_message, records_declared.
void add_outcome(const TableOutcome& outcome, NamedList* list);

// The table job's verdict on a reading, as the job words it: kind and
// message (table/outcome_text.h), for `asked` the format asked for.
void add_verdict(const TableOutcome& outcome, TableFormat asked, const std::string& path,
                 NamedList* list);

// A job's outcome: kind, message, warning_kinds, warning_messages,
// repaired, and the entries of add_outcome() for its table.
void add_job_outcome(const JobOutcome& outcome, NamedList* list);

// The entries of a file that could not be opened: status "cannot_open".
// A character vector of UTF-8 strings (an R allocation, through r_call()).
SEXP strings_vector(const std::vector<std::string>& values);
// A double vector, likewise.
SEXP numbers_vector(const std::vector<double>& values);

void add_open_failure(int error, NamedList* list);

}  // namespace quarnelo

#endif
