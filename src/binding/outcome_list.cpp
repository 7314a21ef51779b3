/*
 * Flattens the outcome structs of the core into named entries that R can read. The functions
 * append to a list the caller owns and finishes, so a binding can add entries of its own before or
 * after. add_job_outcome() ends with add_outcome() for its table; add_verdict() supplies the kind
 * and message for a reading made outside a job, and so should not share a list with
 * add_job_outcome().
 */
#include "outcome_list.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "table/outcome_text.h"
#include "table_format.h"

namespace quarnelo {

void add_outcome(const TableOutcome& outcome, NamedList* list) {
  list->add_string("status", status_name(outcome.status));
  list->add_string("format", format_name(outcome.format));
  list->add_string("reason", outcome.header_problem == HeaderProblem::none
                                 ? ""
                                 : describe(outcome.header_problem));
  // describe() may return null here, and a std::string must not be built from a null pointer,
  // hence the test.
  const char* content = describe(outcome.content);
  list->add_string("content", content == nullptr ? "" : content);
  // Sizes travel as doubles because R's integers have 32 bits; whole numbers stay exact up to
  // 2^53.
  list->add_number("declared_size", static_cast<double>(outcome.header.declared_size()));
  list->add_number("records_declared", outcome.header.records);
  list->add_number("table_size", static_cast<double>(outcome.table_size));
  list->add_number("input_used", static_cast<double>(outcome.input_used));
  list->add_string("stored_crc", format_crc(outcome.stored_crc));
  list->add_string("computed_crc", format_crc(outcome.computed_crc));
  list->add_flag("crc_checked", outcome.crc_checked);
  list->add_integer("decoder_result", outcome.decoder_result);
  list->add_integer("system_error", outcome.system_error);
  // strerror(0) would yield a text even though nothing failed, so zero gives an empty message.
  list->add_string("system_message",
                   outcome.system_error == 0 ? "" : std::strerror(outcome.system_error));
}

void add_verdict(const TableOutcome& outcome, TableFormat asked, const std::string& path,
                 NamedList* list) {
  struct stat status;
  // If stat() fails, the size is reported as unknown and the verdict is still given.
  const uint64_t file_size =
      stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : UNKNOWN_SIZE;
  // A JobOutcome is put together by hand so that the wording matches a real job's. Its table, kind
  // and system error must be set before describe_outcome(), and its message before
  // outcome_words().
  JobOutcome job;
  job.table = outcome;
  job.kind = outcome_kind(outcome, asked);
  job.system_error = outcome.system_error;
  list->add_string("kind", kind_name(job.kind));
  job.message = describe_outcome(job, file_size);
  list->add_string("message", outcome_words(job, Reader::r));
}

SEXP strings_vector(const std::vector<std::string>& values) {
  const std::vector<std::string>* strings = &values;
  return r_call([strings] {
    // Protected because Rf_mkCharCE() allocates on each pass.
    SEXP vector = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(strings->size())));
    for (size_t i = 0; i < strings->size(); i++) {
      SET_STRING_ELT(vector, static_cast<R_xlen_t>(i), Rf_mkCharCE((*strings)[i].c_str(), CE_UTF8));
    }
    UNPROTECT(1);
    return vector;
  });
}

SEXP numbers_vector(const std::vector<double>& values) {
  const std::vector<double>* numbers = &values;
  return r_call([numbers] {
    SEXP vector = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(numbers->size()));
    for (size_t i = 0; i < numbers->size(); i++) REAL(vector)[i] = (*numbers)[i];
    return vector;
  });
}

void add_job_outcome(const JobOutcome& outcome, NamedList* list) {
  list->add_string("kind", kind_name(outcome.kind));
  list->add_string("message", outcome_words(outcome, Reader::r));
  // Kinds and messages are parallel: element i of both belongs to the same warning. With no
  // warnings R gets two empty vectors, not NULL.
  std::vector<std::string> kinds;
  std::vector<std::string> messages;
  for (const JobWarning& warning : outcome.warnings) {
    kinds.push_back(warning_name(warning.kind));
    messages.push_back(warning_words(warning, Reader::r));
  }
  list->add("warning_kinds", strings_vector(kinds));
  list->add("warning_messages", strings_vector(messages));
  list->add_flag("repaired", outcome.repaired());
  add_outcome(outcome.table, list);
}

// `error` is an errno value, such as the one OpenFile::error() returns after a failed open. It is
// passed in rather than read here, since later calls may change errno.
void add_open_failure(int error, NamedList* list) {
  list->add_string("status", "cannot_open");
  list->add_string("kind", "cannot_open");
  list->add_string("message", std::string("cannot be opened (") + std::strerror(error) + ")");
  list->add_integer("system_error", error);
  list->add_string("system_message", std::strerror(error));
}

}  // namespace quarnelo
