/*
 * Carries R's arguments to the network code and its results back to R as named lists of equally
 * long columns. Each entry point first copies the R vectors it uses into C++ containers and throws
 * RError for a wrong type or length, then runs the core call, then splits the resulting structs
 * into one vector per field. A malformed table or a refused catalogue comes back as text in
 * `problem`, not as an R error. The calls that use the network share an RProgress, through which R
 * sees progress and interrupts.
 */
#include "net_calls.h"

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "net/catalog.h"
#include "net/file_names.h"
#include "net/transfer.h"
#include "r_lists.h"

namespace quarnelo {

namespace {

// NULL gives an empty vector, so an argument left out in R needs no special case in the callers.
// Bytes are copied as R stores them, with no translation of encoding, and the length comes from
// LENGTH().
std::vector<std::string> strings_of(SEXP value, const char* name) {
  if (value == R_NilValue) return {};
  if (TYPEOF(value) != STRSXP) throw RError{std::string("`") + name + "` must be text"};
  std::vector<std::string> strings;
  for (R_xlen_t i = 0; i < XLENGTH(value); i++) {
    SEXP element = STRING_ELT(value, i);
    if (element == NA_STRING) throw RError{std::string("`") + name + "` must not hold NA"};
    strings.emplace_back(CHAR(element), static_cast<size_t>(LENGTH(element)));
  }
  return strings;
}

// The type check is strict: an R integer vector such as 1:3 is refused, because REAL() may only
// read doubles. NA elements are not refused but pass through as NaN, which download_urls() sorts
// out itself.
std::vector<double> numbers_of(SEXP value, const char* name) {
  if (value == R_NilValue) return {};
  if (TYPEOF(value) != REALSXP) throw RError{std::string("`") + name + "` must be doubles"};
  return std::vector<double>(REAL(value), REAL(value) + XLENGTH(value));
}

// The cast drops any fraction, so 2020.9 becomes 2020.
std::vector<int> whole_numbers(SEXP value, const char* name) {
  std::vector<int> numbers;
  for (double number : numbers_of(value, name)) numbers.push_back(static_cast<int>(number));
  return numbers;
}

// Searches by name, so the order of the options in R does not matter; with duplicate names the
// first one wins. A missing option is an error, since no defaults are filled in here. The element
// returned still belongs to `list` and is valid only as long as the list is.
SEXP list_element(SEXP list, const char* name) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t i = 0; i < XLENGTH(list); i++) {
    if (std::string(CHAR(STRING_ELT(names, i))) == name) return VECTOR_ELT(list, i);
  }
  throw RError{std::string("option `") + name + "` is missing"};
}

// Some options change name on the way: `workers` becomes connections, `tries` becomes attempts and
// `retry_pause` becomes backoff. The error texts use the R names, which are the ones the caller
// knows.
TransferOptions options_of(SEXP list) {
  if (TYPEOF(list) != VECSXP) throw RError{"`options` must be a list"};
  TransferOptions options;
  const double connections = number_arg(list_element(list, "workers"), "workers");
  // The comparison comes before the cast, because a negative double has no defined value as
  // size_t. So -2 and 0.5 both give 1, and 3.7 gives 3.
  options.connections = connections < 1 ? 1 : static_cast<size_t>(connections);
  options.connect_timeout =
      static_cast<long>(number_arg(list_element(list, "connect_timeout"), "connect_timeout"));
  options.stall_time = static_cast<long>(number_arg(list_element(list, "stall_time"), "stall_time"));
  options.attempts = static_cast<int>(number_arg(list_element(list, "tries"), "tries"));
  options.backoff = number_arg(list_element(list, "retry_pause"), "retry_pause");
  options.verify = flag_arg(list_element(list, "verify"), "verify");
  options.overwrite = flag_arg(list_element(list, "overwrite"), "overwrite");
  return options;
}

// Text columns and number columns of a result, built in R.
SEXP string_column(const std::vector<std::string>& values) {
  // The lambda captures just a pointer, so it has nothing to destroy if R leaves it by a jump. The
  // vector stays with the caller for the whole call.
  const auto* data = &values;
  return r_call([data] {
    // Protected because making each string below allocates and could set off a garbage collection.
    SEXP column = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(data->size())));
    for (size_t i = 0; i < data->size(); i++) {
      // The bytes are labelled UTF-8, not converted, so the values must already be UTF-8.
      SET_STRING_ELT(column, static_cast<R_xlen_t>(i),
                     Rf_mkCharLenCE((*data)[i].data(), static_cast<int>((*data)[i].size()),
                                    CE_UTF8));
    }
    UNPROTECT(1);
    return column;
  });
}

// Doubles, NA where `missing` says so.
SEXP number_column(const std::vector<double>& values, const std::vector<bool>& missing) {
  // `missing` must be at least as long as `values`, as it is read at the same index. Where it is
  // true the number is ignored, so callers may leave a converted sentinel there.
  const auto* data = &values;
  const auto* gaps = &missing;
  return r_call([data, gaps] {
    // No PROTECT is needed: nothing allocates between here and the return.
    SEXP column = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(data->size()));
    for (size_t i = 0; i < data->size(); i++) {
      REAL(column)[i] = (*gaps)[i] ? NA_REAL : (*data)[i];
    }
    return column;
  });
}

// The values are copied one by one because std::vector<bool> packs its bits, while an R logical
// vector holds an int per element.
SEXP flag_column(const std::vector<bool>& values) {
  const auto* data = &values;
  return r_call([data] {
    SEXP column = Rf_allocVector(LGLSXP, static_cast<R_xlen_t>(data->size()));
    for (size_t i = 0; i < data->size(); i++) LOGICAL(column)[i] = (*data)[i] ? 1 : 0;
    return column;
  });
}

// Calls an R function(done, total) with progress, and lets R act on an
// interrupt, which ends the transfers (see transfer.h).
class RProgress final : public TransferWatch {
 public:
  // The callback is borrowed, not protected here, so it must stay reachable in R while this object
  // lives. As an argument of the running call, it does.
  explicit RProgress(SEXP callback) : callback_(callback) {}
  // The interrupt check comes first and also runs without a callback, so transfers with no
  // progress display can still be stopped. This method never returns false: a stop leaves through
  // check_interrupt() or an error in the callback.
  bool progress(uint64_t done, uint64_t total) override {
    check_interrupt();
    if (callback_ == R_NilValue) return true;
    const double done_value = static_cast<double>(done);
    // An unknown total reaches the R function as NA, so that the sentinel is not taken for a huge
    // size.
    const double total_value = total == UNKNOWN_REMOTE_SIZE ? NA_REAL : static_cast<double>(total);
    SEXP callback = callback_;
    r_call([callback, done_value, total_value] {
      SEXP call = PROTECT(
          Rf_lang3(callback, Rf_ScalarReal(done_value), Rf_ScalarReal(total_value)));
      // The callback's result is dropped; it cannot stop the transfers by returning FALSE.
      Rf_eval(call, R_GlobalEnv);
      UNPROTECT(1);
      return R_NilValue;
    });
    return true;
  }

 private:
  SEXP callback_;
};

}  // namespace

SEXP read_systems_table(SEXP text_arg) {
  const std::string text = string_arg(text_arg, "text");
  std::vector<SystemRow> rows;
  std::string problem;
  // A failed parse does not return early: whatever rows were read are still sent, next to
  // `problem`. The caller has to look at `problem` before using them.
  const bool ok = parse_systems_table(text, &rows, &problem);
  std::vector<std::string> system, type, folder, pattern, description;
  for (const SystemRow& row : rows) {
    system.push_back(row.system);
    type.push_back(row.type);
    folder.push_back(row.folder);
    pattern.push_back(row.pattern);
    description.push_back(row.description);
  }
  NamedList columns;
  columns.add("system", string_column(system));
  columns.add("type", string_column(type));
  columns.add("folder", string_column(folder));
  columns.add("pattern", string_column(pattern));
  columns.add("description", string_column(description));
  NamedList result;
  result.add_string("problem", ok ? "" : problem);
  result.add("rows", columns.finish());
  return result.finish();
}

// A result that stops early holds `problem` alone, without `folders`, `entries` or `failures`, so
// R must test `problem` before reading the rest.
SEXP catalog_files(SEXP table_text, SEXP systems_arg, SEXP types_arg, SEXP ufs_arg,
                   SEXP years_arg, SEXP months_arg, SEXP base_url_arg, SEXP options_arg,
                   SEXP progress) {
  const std::string text = string_arg(table_text, "table");
  std::vector<SystemRow> table;
  std::string problem;
  NamedList result;
  if (!parse_systems_table(text, &table, &problem)) {
    result.add_string("problem", "the table of systems is malformed: " + problem);
    return result.finish();
  }
  // One query per system, each with the same filters: two systems and three types give two queries
  // of three types each. Without systems there are no queries.
  std::vector<CatalogQuery> queries;
  for (const std::string& system : strings_of(systems_arg, "system")) {
    CatalogQuery query;
    query.system = system;
    query.types = strings_of(types_arg, "type");
    query.ufs = strings_of(ufs_arg, "uf");
    query.years = whole_numbers(years_arg, "year");
    query.months = whole_numbers(months_arg, "month");
    queries.push_back(query);
  }
  const TransferOptions options = options_of(options_arg);
  RProgress watch(progress);
  std::vector<CatalogEntry> entries;
  std::vector<CatalogFailure> failures;
  // A false return gives up the whole catalogue with one message. Folders that failed while the
  // build went on are in `failures` instead and reach R beside the entries.
  if (!build_catalog(table, queries, string_arg(base_url_arg, "base_url"), options,
                     static_cast<int64_t>(std::time(nullptr)), &watch, &entries, &failures,
                     &problem)) {
    result.add_string("problem", problem);
    return result.finish();
  }
  // Parallel columns: each entry adds exactly one element to every entry vector and its mask,
  // which keeps the rows aligned. A new field needs its push_back in the same loop.
  std::vector<std::string> system, type, uf, part, file, url, folder, message;
  std::vector<double> year, month, size, modified;
  std::vector<bool> no_year, no_month, no_size, no_time, missing;
  for (const CatalogEntry& entry : entries) {
    system.push_back(entry.system);
    type.push_back(entry.type);
    uf.push_back(entry.uf);
    year.push_back(entry.year);
    // A year or month of 0 means the entry has none, and it becomes NA in R.
    no_year.push_back(entry.year == 0);
    month.push_back(entry.month);
    no_month.push_back(entry.month == 0);
    part.push_back(entry.part);
    file.push_back(entry.file);
    url.push_back(entry.url);
    // The unknown-size sentinel is converted here too, but the mask on the next line hides it.
    // Real sizes are exact as doubles up to 2^53 bytes.
    size.push_back(static_cast<double>(entry.size));
    no_size.push_back(entry.size == UNKNOWN_REMOTE_SIZE);
    modified.push_back(static_cast<double>(entry.modified));
    no_time.push_back(entry.modified == UNKNOWN_TIME);
  }
  // Failures form a separate list with its own number of rows, independent of the entries.
  for (const CatalogFailure& failure : failures) {
    folder.push_back(failure.folder);
    message.push_back(failure.message);
    missing.push_back(failure.missing);
  }
  NamedList columns;
  columns.add("system", string_column(system));
  columns.add("type", string_column(type));
  columns.add("uf", string_column(uf));
  columns.add("year", number_column(year, no_year));
  columns.add("month", number_column(month, no_month));
  columns.add("part", string_column(part));
  columns.add("file", string_column(file));
  columns.add("url", string_column(url));
  columns.add("size", number_column(size, no_size));
  columns.add("modified", number_column(modified, no_time));
  NamedList failed;
  failed.add("folder", string_column(folder));
  failed.add("message", string_column(message));
  failed.add("missing", flag_column(missing));
  result.add_string("problem", "");
  std::vector<CatalogFolder> folders;
  // The folders are planned again here just to be counted; the list itself is not used further.
  plan_catalog(table, queries, string_arg(base_url_arg, "base_url"), &folders, &problem);
  result.add_integer("folders", static_cast<int>(folders.size()));
  result.add("entries", columns.finish());
  result.add("failures", failed.finish());
  return result.finish();
}

SEXP download_urls(SEXP urls_arg, SEXP paths_arg, SEXP sizes_arg, SEXP modified_arg,
                   SEXP options_arg, SEXP progress) {
  const std::vector<std::string> urls = strings_of(urls_arg, "urls");
  const std::vector<std::string> paths = strings_of(paths_arg, "paths");
  const std::vector<double> sizes = numbers_of(sizes_arg, "sizes");
  const std::vector<double> times = numbers_of(modified_arg, "modified");
  // This must come before the loop, which reads all four vectors by the index of `urls`. Four
  // NULLs pass and give no requests.
  if (paths.size() != urls.size() || sizes.size() != urls.size() || times.size() != urls.size()) {
    throw RError{"`urls`, `paths`, `sizes` and `modified` must have one element each per file"};
  }
  std::vector<DownloadRequest> requests(urls.size());
  for (size_t i = 0; i < urls.size(); i++) {
    requests[i].url = urls[i];
    requests[i].path = paths[i];
    // NA, infinite and negative sizes leave the request's default in place; 1024.0 is stored as
    // 1024. The finiteness test also keeps NaN away from the integer cast.
    if (std::isfinite(sizes[i]) && sizes[i] >= 0) requests[i].size = static_cast<uint64_t>(sizes[i]);
    // Unlike a size, a negative time is accepted.
    if (std::isfinite(times[i])) requests[i].modified = static_cast<int64_t>(times[i]);
  }
  const TransferOptions options = options_of(options_arg);
  RProgress watch(progress);
  const std::vector<DownloadOutcome> outcomes = download_files(requests, options, &watch);
  std::vector<std::string> status, kind, message;
  std::vector<double> bytes, size;
  // number_column() always wants a mask; `none` is all false because the byte count is reported
  // for every outcome.
  std::vector<bool> none(outcomes.size(), false), no_size;
  // A download that failed is still a row, told apart by its status, kind and message, so one bad
  // file does not hide the results of the others.
  for (const DownloadOutcome& outcome : outcomes) {
    status.push_back(status_name(outcome.status));
    kind.push_back(kind_name(outcome.kind));
    message.push_back(outcome.message);
    bytes.push_back(static_cast<double>(outcome.bytes));
    size.push_back(static_cast<double>(outcome.size));
    no_size.push_back(outcome.size == UNKNOWN_REMOTE_SIZE);
  }
  NamedList result;
  result.add("status", string_column(status));
  result.add("kind", string_column(kind));
  result.add("message", string_column(message));
  result.add("bytes", number_column(bytes, none));
  result.add("size", number_column(size, no_size));
  return result.finish();
}

}  // namespace quarnelo
