// The catalogue of the publisher's files: the folders that the table of
// systems (file_names.h) gives for a system and its file types, listed, and
// the names in them that match the types' patterns, with what the names
// tell (state, year, month, part).
#ifndef QUARNELO_NET_CATALOG_H
#define QUARNELO_NET_CATALOG_H

#include <cstdint>
#include <string>
#include <vector>

#include "file_names.h"
#include "remote_entry.h"
#include "transfer.h"

namespace quarnelo {

constexpr const char* DEFAULT_BASE_URL = "ftp://ftp.datasus.gov.br/dissemin/publicos/";

// What to list: a system, some of its types (none for all), and filters
// (empty for any). A file whose name tells no state is left out by a filter
// of states, and likewise for years and months.
struct CatalogQuery {
  std::string system;
  std::vector<std::string> types;
  std::vector<std::string> ufs;
  std::vector<int> years;
  std::vector<int> months;
};

struct CatalogEntry {
  std::string system, type, uf;
  int year = 0, month = 0;  // 0 when the name tells none
  std::string part, file, url;
  uint64_t size = UNKNOWN_REMOTE_SIZE;
  int64_t modified = UNKNOWN_TIME;
};

// The folders of a query: each folder URL once, with the rows of the table
// whose files it holds.
struct CatalogFolder {
  std::string url;
  std::vector<size_t> rows;
};

// Plans the folders to list; false, with the reason, for a system or a type
// that the table does not know.
bool plan_catalog(const std::vector<SystemRow>& table, const std::vector<CatalogQuery>& queries,
                  const std::string& base_url, std::vector<CatalogFolder>* folders,
                  std::string* problem);

// The entries of a listed folder that match its rows and the queries.
void match_folder(const std::vector<SystemRow>& table, const std::vector<CatalogQuery>& queries,
                  const CatalogFolder& folder, const std::vector<RemoteEntry>& entries,
                  std::vector<CatalogEntry>* found);

// Sorts entries by system, type, state, year, month, part and name, and
// drops repeated URLs.
void sort_catalog(std::vector<CatalogEntry>* entries);

struct CatalogFailure {
  std::string folder;   // URL
  std::string message;  // follows the folder's URL
  // The server has no such folder: a mirror that holds part of the tree, or
  // a folder the publisher has dropped; the others may still hold files.
  bool missing = false;
};

// Plans, lists and matches. False (with `problem`) only for a bad query;
// folders that could not be listed are in `failures`.
bool build_catalog(const std::vector<SystemRow>& table, const std::vector<CatalogQuery>& queries,
                   const std::string& base_url, const TransferOptions& options, int64_t now,
                   TransferWatch* watch, std::vector<CatalogEntry>* entries,
                   std::vector<CatalogFailure>* failures, std::string* problem);

// The known systems of a table, in their order of first appearance.
std::vector<std::string> table_systems(const std::vector<SystemRow>& table);

// A base URL with the "/" it needs at its end.
std::string folder_url(const std::string& base_url);

}  // namespace quarnelo

#endif
