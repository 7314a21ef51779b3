/*
 * Turns queries into a sorted list of remote files, using a table that says which folder and name
 * pattern each system and file type has. build_catalog runs the whole path: plan_catalog checks
 * the queries and gathers the folders to list, list_folders fetches their listings, match_folder
 * picks the wanted names and sort_catalog orders them and drops repeats. Folders refer to table
 * rows by index, so the same unchanged table must serve planning and matching.
 */
#include "catalog.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

namespace quarnelo {

namespace {

std::string upper_text(std::string text) {
  // The cast to unsigned char is required: toupper is undefined for negative values other than
  // EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool same_text(const std::string& a, const std::string& b) { return upper_text(a) == upper_text(b); }

// A query without types takes every row of its system.
bool row_in_query(const SystemRow& row, const CatalogQuery& query) {
  if (!same_text(row.system, query.system)) return false;
  if (query.types.empty()) return true;
  for (const std::string& type : query.types) {
    if (same_text(type, row.type)) return true;
  }
  return false;
}

// An empty list of wanted values sets no limit. Otherwise a name lacking the field is refused:
// with months {1}, a file whose month is 0 does not pass.
template <typename T>
bool allowed(const std::vector<T>& wanted, const T& value, const T& none) {
  if (wanted.empty()) return true;
  if (value == none) return false;
  return std::find(wanted.begin(), wanted.end(), value) != wanted.end();
}

bool fields_in_query(const NameFields& fields, const CatalogQuery& query) {
  std::vector<std::string> ufs;
  for (const std::string& uf : query.ufs) ufs.push_back(upper_text(uf));
  return allowed(ufs, fields.uf, std::string()) && allowed(query.years, fields.year, 0) &&
         allowed(query.months, fields.month, 0);
}

}  // namespace

// Ensures the slash that lets a folder be appended directly; an empty base stays empty.
std::string folder_url(const std::string& base_url) {
  if (!base_url.empty() && base_url.back() != '/') return base_url + "/";
  return base_url;
}

// Keeps the order of first appearance, which is also the order in the error message.
std::vector<std::string> table_systems(const std::vector<SystemRow>& table) {
  std::vector<std::string> systems;
  for (const SystemRow& row : table) {
    if (std::find(systems.begin(), systems.end(), row.system) == systems.end()) {
      systems.push_back(row.system);
    }
  }
  return systems;
}

// All queries are checked before any folder is planned, so a failure leaves *folders empty.
// *problem is written only on failure.
bool plan_catalog(const std::vector<SystemRow>& table, const std::vector<CatalogQuery>& queries,
                  const std::string& base_url, std::vector<CatalogFolder>* folders,
                  std::string* problem) {
  folders->clear();
  const std::string base = folder_url(base_url);
  for (const CatalogQuery& query : queries) {
    bool system_known = false;
    for (const SystemRow& row : table) system_known |= same_text(row.system, query.system);
    if (!system_known) {
      std::string known;
      for (const std::string& system : table_systems(table)) {
        known += (known.empty() ? "" : ", ") + system;
      }
      *problem = "unknown system '" + query.system + "' (the table of systems knows " + known + ")";
      return false;
    }
    for (const std::string& type : query.types) {
      bool type_known = false;
      // Gathers the system's types without repeats, for the message if this one proves unknown.
      std::vector<std::string> known;
      for (const SystemRow& row : table) {
        if (!same_text(row.system, query.system)) continue;
        type_known |= same_text(row.type, type);
        if (std::find(known.begin(), known.end(), row.type) == known.end()) {
          known.push_back(row.type);
        }
      }
      if (!type_known) {
        std::string list;
        for (const std::string& name : known) list += (list.empty() ? "" : ", ") + name;
        *problem = "unknown file type '" + type + "' of " + query.system + " (it has " + list + ")";
        return false;
      }
    }
  }
  // Going through the table rather than the queries takes each row at most once, even when several
  // queries want it.
  for (size_t r = 0; r < table.size(); r++) {
    bool wanted = false;
    for (const CatalogQuery& query : queries) wanted |= row_in_query(table[r], query);
    if (!wanted) continue;
    const std::string url = base + row_folder(table[r]);
    // Rows sharing a folder are joined under one URL, so it is listed once.
    auto found = std::find_if(folders->begin(), folders->end(),
                              [&](const CatalogFolder& folder) { return folder.url == url; });
    if (found == folders->end()) {
      folders->push_back(CatalogFolder{url, {}});
      // push_back may move the elements and invalidate iterators, so the position is taken afresh.
      found = folders->end() - 1;
    }
    found->rows.push_back(r);
  }
  return true;
}

// Appends to *found without clearing it, so the results of several folders gather in one list.
void match_folder(const std::vector<SystemRow>& table, const std::vector<CatalogQuery>& queries,
                  const CatalogFolder& folder, const std::vector<RemoteEntry>& entries,
                  std::vector<CatalogEntry>* found) {
  for (const RemoteEntry& entry : entries) {
    if (entry.folder) continue;
    for (size_t r : folder.rows) {
      const SystemRow& row = table[r];
      NameFields fields;
      if (!match_file_name(row.pattern, row.type, entry.name, &fields)) continue;
      bool wanted = false;
      for (const CatalogQuery& query : queries) {
        // Row and fields must satisfy the same query: with one query for SIH in SP and another for
        // SIA in RJ, a SIH file of RJ is not wanted.
        wanted |= row_in_query(row, query) && fields_in_query(fields, query);
      }
      // A matching row that no query wants does not claim the name; the next rows are still tried.
      if (!wanted) continue;
      CatalogEntry item;
      item.system = row.system;
      item.type = row.type;
      item.uf = fields.uf;
      item.year = fields.year;
      item.month = fields.month;
      item.part = fields.part;
      item.file = entry.name;
      item.url = folder.url + entry.name;
      item.size = entry.size;
      item.modified = entry.modified;
      found->push_back(item);
      break;  // a name belongs to the first row it matches
    }
  }
}

void sort_catalog(std::vector<CatalogEntry>* entries) {
  // The tuple holds references, so comparing copies no strings. Year and month compare as numbers,
  // and the URL comes last to settle ties.
  const auto key = [](const CatalogEntry& e) {
    return std::tie(e.system, e.type, e.uf, e.year, e.month, e.part, e.file, e.url);
  };
  std::stable_sort(entries->begin(), entries->end(),
                   [&](const CatalogEntry& a, const CatalogEntry& b) { return key(a) < key(b); });
  std::set<std::string> seen;
  std::vector<CatalogEntry> kept;
  for (CatalogEntry& entry : *entries) {
    // The set copies the URL before the entry is moved. Of entries with equal URLs, the first in
    // sorted order stays.
    if (seen.insert(entry.url).second) kept.push_back(std::move(entry));
  }
  *entries = std::move(kept);
}

// Returns false only when the queries do not fit the table. A folder that cannot be listed goes to
// *failures and the others are still used, so true may come with an incomplete or empty catalogue.
bool build_catalog(const std::vector<SystemRow>& table, const std::vector<CatalogQuery>& queries,
                   const std::string& base_url, const TransferOptions& options, int64_t now,
                   TransferWatch* watch, std::vector<CatalogEntry>* entries,
                   std::vector<CatalogFailure>* failures, std::string* problem) {
  entries->clear();
  failures->clear();
  std::vector<CatalogFolder> folders;
  if (!plan_catalog(table, queries, base_url, &folders, problem)) return false;
  std::vector<std::string> urls;
  for (const CatalogFolder& folder : folders) urls.push_back(folder.url);
  const std::vector<ListingOutcome> listings = list_folders(urls, options, now, watch);
  // Relies on listings[i] answering urls[i], which was built in the order of folders.
  for (size_t i = 0; i < folders.size(); i++) {
    if (!listings[i].ok) {
      // The last field tells a folder that is not there from one that could not be read.
      failures->push_back(CatalogFailure{folders[i].url, listings[i].message,
                                         listings[i].kind == FailureKind::missing});
      continue;
    }
    match_folder(table, queries, folders[i], listings[i].entries, entries);
  }
  // Done once over all folders, since the same URL may have been found through more than one of
  // them.
  sort_catalog(entries);
  return true;
}

}  // namespace quarnelo
