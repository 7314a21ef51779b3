// What `dbc ls` and `dbc fetch` are asked for: URLs, or systems of the table
// of systems with some of their file types, filtered by state, year and
// month; and how to reach the server.
#ifndef QUARNELO_DBC_REMOTE_QUERY_H
#define QUARNELO_DBC_REMOTE_QUERY_H

#include <string>
#include <vector>

#include "command_line.h"
#include "net/catalog.h"
#include "net/transfer.h"

namespace quarnelo::tool {

// inst/extdata/systems.csv as it was when the tool was built.
extern const char* const BUILT_IN_SYSTEMS;

// The options both commands take (besides their own).
const std::vector<Option>& remote_options();
// Their help text.
extern const char* const REMOTE_OPTIONS_HELP;

struct RemoteQuery {
  std::vector<std::string> urls;
  // Files of the table of `dbc ls` read on standard input, with the size and
  // time it gives.
  std::vector<CatalogEntry> listed;
  std::vector<CatalogQuery> queries;
  std::vector<SystemRow> table;
  std::string base_url;
  TransferOptions transfer;
};

// Reads the operands (URLs; SYSTEM [TYPE...]; "-" for URLs on standard
// input, when `standard_input` allows it) and the options. Throws
// UsageError.
RemoteQuery read_remote_query(const CommandLine& line, bool standard_input);

// The catalogue of the queries. Folders that could not be listed are told
// on standard error: those the server does not have as warnings (a failure
// when it has none of them), the others as failures (*some_failed).
// `watch` may be nullptr.
std::vector<CatalogEntry> list_catalog(const RemoteQuery& query, TransferWatch* watch,
                                       bool* some_failed);

// "2023-02-01T12:00:00Z", or empty for UNKNOWN_TIME.
std::string format_time(int64_t seconds);

// Stops transfers at an interrupt, and shows their progress.
class TransferProgress final : public TransferWatch {
 public:
  TransferProgress(const char* verb, bool shown) : verb_(verb), shown_(shown) {}
  ~TransferProgress() override;
  bool progress(uint64_t done, uint64_t total) override;

 private:
  const char* verb_;
  bool shown_;
  int turns_ = 0;
};

}  // namespace quarnelo::tool

#endif
