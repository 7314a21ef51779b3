/*
 * Turns a command line into a RemoteQuery and a RemoteQuery into a list of catalogue entries. The
 * table of systems is loaded first, because an operand is recognised as a system only by looking
 * it up there. Operands are then sorted into URLs, entries read from standard input, and queries,
 * and the filters and transfer settings follow. list_catalog() takes the finished query, has the
 * catalogue built and sorts the folders that failed into warnings and failures. Malformed input
 * ends in a UsageError throughout.
 */
#include "remote_query.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "console.h"
#include "interrupt.h"
#include "net/listing.h"

namespace quarnelo::tool {

// The defaults for jobs (4) and tries (5) are given in read_remote_query(). Those for the timeout
// and the retry pause are not set there: without the option, TransferOptions keeps its own values.
const char* const REMOTE_OPTIONS_HELP =
    "  --uf LIST        states only, such as SP,RJ\n"
    "  --year LIST      years only, such as 2019-2023 or 2019,2021\n"
    "  --month LIST     months only, such as 1-6\n"
    "  --base URL       the server and folder the table's folders are under\n"
    "                   (default: $QUARNELO_BASE_URL, else\n"
    "                   ftp://ftp.datasus.gov.br/dissemin/publicos/)\n"
    "  --systems FILE   a table of systems of one's own, in the form of the\n"
    "                   package's inst/extdata/systems.csv\n"
    "  -j, --jobs N     use N connections at a time (default 4)\n"
    "  --timeout S      give up a connection after S seconds without data\n"
    "                   (default 60), and try again\n"
    "  --tries N        try a file N times before a failure counts (default 5)\n"
    "  --retry-pause S  wait S seconds before the second try, twice that\n"
    "                   before the third, ... (default 2)\n";

// Built at the first call, so that static initialisers of other files can use it whatever order
// they run in. The reference stays valid until the program ends.
const std::vector<Option>& remote_options() {
  static const std::vector<Option> options = {
      {"uf", 0, true},      {"year", 0, true},    {"month", 0, true},
      {"base", 0, true},    {"systems", 0, true}, {"jobs", 'j', true},
      {"timeout", 0, true}, {"tries", 0, true},   {"retry-pause", 0, true}};
  return options;
}

namespace {

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper() is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Empty parts are dropped, so "SP,,RJ," gives SP and RJ, and a text of separators alone gives an
// empty list.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Accepts digits only: a sign, a space or an empty text is a usage error. The limit of 6
// characters keeps the value at 999999 or below, so the sum cannot overflow an int.
int read_whole(const std::string& text, const char* what) {
  if (text.empty() || text.size() > 6) throw UsageError(std::string("bad ") + what + " '" + text + "'");
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw UsageError(std::string("bad ") + what + " '" + text + "'");
    value = value * 10 + (c - '0');
  }
  return value;
}

// "2019-2023,2025" into its numbers, each within [low, high].
std::vector<int> read_numbers(const std::string& text, const char* what, int low, int high) {
  std::vector<int> numbers;
  for (const std::string& part : split(text, ',')) {
    // Cuts at the first hyphen: "2019-2023" gives 2019 and 2023, and "2025" is a range of one. A
    // second hyphen, as in "2019-2021-2023", stays in the last part and fails in read_whole(), as
    // does the empty first part of "-5".
    const size_t dash = part.find('-');
    const int first = read_whole(part.substr(0, dash), what);
    const int last = dash == std::string::npos ? first : read_whole(part.substr(dash + 1), what);
    // Testing only the outer ends is enough, as first <= last puts both within the limits. A
    // backward range such as "2023-2019" is refused, not swapped.
    if (first < low || last > high || first > last) {
      throw UsageError(std::string("bad ") + what + " '" + part + "'");
    }
    for (int n = first; n <= last; n++) numbers.push_back(n);
  }
  // A list such as "," has no parts and would otherwise pass for no filter at all.
  if (numbers.empty()) throw UsageError(std::string("no ") + what + " in '" + text + "'");
  return numbers;
}

double read_seconds(const std::string& text, const char* what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Written as !(value >= 0) so that NaN, which fails every comparison, is refused along with
  // negative numbers. The test of *end refuses trailing text such as "5s", and the one for an
  // empty text is needed because there *end is the terminator too.
  if (text.empty() || *end != '\0' || !(value >= 0) || value > 86400) {
    throw UsageError(std::string("bad ") + what + " '" + text + "'");
  }
  return value;
}

// Starts from the built-in table and replaces the text whole when --systems names a file; the two
// are not merged. The origin goes along so that a parse error names the table it came from.
std::vector<SystemRow> load_table(const CommandLine& line) {
  std::string text = BUILT_IN_SYSTEMS;
  std::string origin = "the built-in table of systems";
  if (const std::string* path = line.value("systems")) {
    std::ifstream file(*path, std::ios::binary);
    if (!file) throw UsageError("the table of systems '" + *path + "' cannot be read");
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    origin = "'" + *path + "'";
  }
  std::vector<SystemRow> rows;
  std::string problem;
  if (!parse_systems_table(text, &rows, &problem)) {
    throw UsageError(origin + " is malformed: " + problem);
  }
  return rows;
}

bool known_system(const std::vector<SystemRow>& table, const std::string& name) {
  for (const SystemRow& row : table) {
    // Both sides are put in upper case, so "sih" finds SIH.
    if (upper(row.system) == upper(name)) return true;
  }
  return false;
}

bool is_url(const std::string& text) { return text.find("://") != std::string::npos; }

// Reads format_time()'s form back; false when it is not.
bool read_time(const std::string& text, int64_t* seconds) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  // The last %c is there to fail: exactly 6 conversions means the text ended with the time, while
  // a character after the Z makes 7 and is refused.
  return std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%c", &year, &month, &day, &hour,
                     &minute, &second, &tail) == 6 &&
         seconds_from_civil(year, month, day, hour, minute, second, seconds);
}

// Keeps empty fields, unlike split(), because columns are found by position: an empty size must
// not move the time into its place.
std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// URLs from standard input: one per line, or the table `dbc ls` prints, whose
// sizes and times then spare asking the server.
void read_standard_input(RemoteQuery* query) {
  std::string line;
  // A url_at of -1 after the first line means a plain list of URLs; 0 or more means a table with
  // that column.
  int url_at = -1, size_at = -1, time_at = -1;
  bool first = true;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string> fields = tab_fields(line);
    // Only the first line that is not empty can be a header, and only if it holds a tab and no
    // "://". Columns are found by name, so their order is free and others are ignored.
    if (first && fields.size() > 1 && !is_url(line)) {
      for (size_t i = 0; i < fields.size(); i++) {
        if (fields[i] == "url") url_at = static_cast<int>(i);
        if (fields[i] == "size") size_at = static_cast<int>(i);
        if (fields[i] == "modified") time_at = static_cast<int>(i);
      }
      if (url_at < 0) throw UsageError("the table on standard input has no column 'url'");
      first = false;
      continue;
    }
    first = false;
    if (url_at < 0) {
      query->urls.push_back(line);
      continue;
    }
    // A row too short to reach the URL column is skipped.
    if (static_cast<size_t>(url_at) >= fields.size()) continue;
    CatalogEntry entry;
    entry.url = fields[static_cast<size_t>(url_at)];
    entry.file = url_file_name(entry.url);
    if (size_at >= 0 && static_cast<size_t>(size_at) < fields.size()) {
      const std::string& size = fields[static_cast<size_t>(size_at)];
      char* end = nullptr;
      const unsigned long long value = std::strtoull(size.c_str(), &end, 10);
      // The size is taken only when the whole field is a number; otherwise the entry keeps its
      // initial value and the row still counts. The time below is treated alike.
      if (!size.empty() && *end == '\0') entry.size = value;
    }
    if (time_at >= 0 && static_cast<size_t>(time_at) < fields.size()) {
      int64_t seconds = 0;
      if (read_time(fields[static_cast<size_t>(time_at)], &seconds)) entry.modified = seconds;
    }
    query->listed.push_back(entry);
  }
}

}  // namespace

// Operands are read from left to right, and a type belongs to the last system named before it:
// "sih rd sia pa" gives SIH with RD and SIA with PA. URLs are tested first and systems next, so a
// word that names a system always starts a new query.
RemoteQuery read_remote_query(const CommandLine& line, bool standard_input) {
  RemoteQuery query;
  query.table = load_table(line);
  for (const std::string& operand : line.operands()) {
    if (operand == "-") {
      if (!standard_input) throw UsageError("'-' (standard input) is not taken here");
      read_standard_input(&query);
    } else if (is_url(operand)) {
      query.urls.push_back(operand);
    } else if (known_system(query.table, operand)) {
      CatalogQuery item;
      item.system = upper(operand);
      query.queries.push_back(item);
    } else if (!query.queries.empty()) {
      // A URL between a system and its type does not part them, as it leaves the queries alone.
      query.queries.back().types.push_back(upper(operand));
    } else {
      std::string known;
      for (const std::string& system : table_systems(query.table)) {
        known += (known.empty() ? "" : ", ") + system;
      }
      throw UsageError("'" + operand + "' is neither a URL nor a system (" + known + ")");
    }
  }
  if (line.operands().empty()) throw UsageError("name a system (such as SIH) or a URL");
  // The filters go into every query, and only there: URLs and listed entries are taken as given.
  for (CatalogQuery& item : query.queries) {
    if (const std::string* ufs = line.value("uf")) {
      for (const std::string& uf : split(*ufs, ',')) item.ufs.push_back(upper(uf));
    }
    if (const std::string* years = line.value("year")) {
      item.years = read_numbers(*years, "year", 1900, 2100);
    }
    if (const std::string* months = line.value("month")) {
      item.months = read_numbers(*months, "month", 1, 12);
    }
  }
  // The option wins over the environment variable, and an empty variable counts as unset.
  if (const std::string* base = line.value("base")) {
    query.base_url = *base;
  } else if (const char* variable = std::getenv("QUARNELO_BASE_URL");
             variable != nullptr && *variable != '\0') {
    query.base_url = variable;
  } else {
    query.base_url = DEFAULT_BASE_URL;
  }
  query.transfer.connections = line.count("jobs", 1, 4);
  if (const std::string* timeout = line.value("timeout")) {
    const double seconds = read_seconds(*timeout, "timeout");
    // Cut to whole seconds, so 2.9 becomes 2; anything below 1 is raised to 1, as cutting 0.5
    // would give 0.
    query.transfer.stall_time = seconds < 1 ? 1 : static_cast<long>(seconds);
    query.transfer.connect_timeout = query.transfer.stall_time;
  }
  query.transfer.attempts = static_cast<int>(line.count("tries", 1, 5));
  if (const std::string* pause = line.value("retry-pause")) {
    // Unlike the timeout, the pause keeps its fraction.
    query.transfer.backoff = read_seconds(*pause, "retry pause");
  }
  // These two options are not in remote_options(); they are for the calling command to add to its
  // own.
  query.transfer.overwrite = line.has("force");
  query.transfer.verify = !line.has("no-verify");
  return query;
}

std::vector<CatalogEntry> list_catalog(const RemoteQuery& query, TransferWatch* watch,
                                       bool* some_failed) {
  std::vector<CatalogEntry> entries;
  std::vector<CatalogFailure> failures;
  std::string problem;
  // A false answer concerns the request as a whole and is thrown as bad usage. Folders that could
  // not be listed come back in `failures`, beside the entries that were found.
  if (!build_catalog(query.table, query.queries, query.base_url, query.transfer,
                     static_cast<int64_t>(std::time(nullptr)), watch, &entries, &failures,
                     &problem)) {
    throw UsageError(problem);
  }
  *some_failed = false;
  std::vector<CatalogFolder> folders;
  // Planned again only to learn how many folders were asked for.
  plan_catalog(query.table, query.queries, query.base_url, &folders, &problem);
  // With 3 folders and 3 failures the listing has failed even if each was merely missing, while 1
  // missing of 3 is only a warning. The test for empty keeps 0 of 0 from counting as a failure.
  if (!failures.empty() && failures.size() == folders.size()) {
    // Not one folder: the base URL is wrong rather than the tree partial.
    *some_failed = true;
  }
  for (const CatalogFailure& failure : failures) {
    if (interrupted()) break;
    if (failure.missing) {
      console().warn(failure.folder + ": " + failure.message + "; left out");
    } else {
      console().complain(failure.folder + ": " + failure.message);
      *some_failed = true;
    }
  }
  return entries;
}

std::string format_time(int64_t seconds) {
  if (seconds == UNKNOWN_TIME) return "";
  const std::time_t time = static_cast<std::time_t>(seconds);
  // gmtime_r() fills a local struct, not a shared one, and gives UTC, which the Z stands for. It
  // returns null when the year does not fit, and the text is then empty.
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}


TransferProgress::~TransferProgress() {
  if (shown_) console().clear_progress();
}

bool TransferProgress::progress(uint64_t done, uint64_t total) {
  // The first nine calls draw nothing, so short transfers leave the terminal alone. Calls are
  // counted only while progress is shown, and the terminal is asked about only after that.
  if (shown_ && ++turns_ >= 10 && isatty(STDERR_FILENO)) {
    char text[128];
    // A total of 0 takes the form without a percentage, which would divide by it. With 5,000,000
    // of 20,000,000 bytes the line reads "5.0 of 20.0 MB (25%)".
    if (total != UNKNOWN_REMOTE_SIZE && total > 0) {
      std::snprintf(text, sizeof text, "%s: %.1f of %.1f MB (%d%%)", verb_, done / 1e6,
                    total / 1e6, static_cast<int>(100.0 * done / total));
    } else {
      std::snprintf(text, sizeof text, "%s: %.1f MB", verb_, done / 1e6);
    }
    console().show_progress(text);
  }
  return !interrupted();
}

}  // namespace quarnelo::tool
