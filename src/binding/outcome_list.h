// The outcome of reading a table, as entries of an R list.
#ifndef QUARNELO_BINDING_OUTCOME_LIST_H
#define QUARNELO_BINDING_OUTCOME_LIST_H

#include "r_lists.h"
#include "read/table_stream.h"

namespace quarnelo {

// status, format, reason, content, declared_size, table_size, input_used,
// stored_crc, computed_crc, crc_checked, decoder_result, system_error,
// system_message, records_declared.
void add_outcome(const TableOutcome& outcome, NamedList* list);

// The entries of a file that could not be opened: status "cannot_open".
void add_open_failure(int error, NamedList* list);

}  // namespace quarnelo

#endif
