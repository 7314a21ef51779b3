#include "outcome_list.h"

#include <cstring>

#include "table_format.h"

namespace quarnelo {

void add_outcome(const TableOutcome& outcome, NamedList* list) {
  list->add_string("status", status_name(outcome.status));
  list->add_string("format", format_name(outcome.format));
  list->add_string("reason", outcome.header_problem == HeaderProblem::none
                                 ? ""
                                 : describe(outcome.header_problem));
  const char* content = describe(outcome.content);
  list->add_string("content", content == nullptr ? "" : content);
  list->add_number("declared_size", static_cast<double>(outcome.header.declared_size()));
  list->add_number("records_declared", outcome.header.records);
  list->add_number("table_size", static_cast<double>(outcome.table_size));
  list->add_number("input_used", static_cast<double>(outcome.input_used));
  list->add_string("stored_crc", hex32(outcome.stored_crc));
  list->add_string("computed_crc", hex32(outcome.computed_crc));
  list->add_flag("crc_checked", outcome.crc_checked);
  list->add_integer("decoder_result", outcome.decoder_result);
  list->add_integer("system_error", outcome.system_error);
  list->add_string("system_message",
                   outcome.system_error == 0 ? "" : std::strerror(outcome.system_error));
}

void add_open_failure(int error, NamedList* list) {
  list->add_string("status", "cannot_open");
  list->add_integer("system_error", error);
  list->add_string("system_message", std::strerror(error));
}

}  // namespace quarnelo
