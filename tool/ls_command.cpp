// dbc ls: what the publisher's server holds, as a table.
#include <cstdio>
#include <ctime>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "exit_status.h"
#include "help_request.h"
#include "interrupt.h"
#include "remote_query.h"

namespace quarnelo::tool {

namespace {

// Built as a std::string because the text of the shared remote options is joined into its middle;
// run_ls passes it on with c_str().
const std::string HELP = std::string(
    "Usage: dbc ls SYSTEM [TYPE...] [SYSTEM [TYPE...]]... [options]\n"
    "       dbc ls URL... [options]\n"
    "\n"
    "Lists the publisher's files of a system (SIH, SIA, SIM, SINASC, CNES,\n"
    "SINAN, ...) and some of its file types (RD, PA, DO, ...; all when none is\n"
    "named), found in the folders that the table of systems gives for them and\n"
    "named as it says, or the files of folders given by their URLs. Prints a\n"
    "table, tab-separated with a header line, of\n"
    "  system type uf year month part file url size modified\n"
    "(modified in UTC as the server gives it; empty where a name or the server\n"
    "tells nothing). `dbc fetch -` takes this table on standard input.\n"
    "\n") + REMOTE_OPTIONS_HELP +
    "  -h, --help       show this help\n"
    "\n"
    "Folders are listed with MLSD where the server offers it, else with LIST\n"
    "in the Unix or the MS-DOS form.\n"
    "\n"
    "Exit status: 0 when every folder was listed, 1 when some could not be,\n"
    "2 for bad usage, 130 when interrupted.\n";

// The caller chooses which value means unknown, so a size of 0 is still printed as "0" and not
// left empty.
std::string number_or_empty(uint64_t value, uint64_t none) {
  return value == none ? "" : std::to_string(value);
}

// The order of the ten fields must match the header line that run_ls prints. A year or month of 0
// means that none is known and leaves its column empty, but the tab stays, so that later columns
// keep their places.
void print_entry(const CatalogEntry& entry) {
  console().say(entry.system + "\t" + entry.type + "\t" + entry.uf + "\t" +
                (entry.year ? std::to_string(entry.year) : "") + "\t" +
                (entry.month ? std::to_string(entry.month) : "") + "\t" + entry.part + "\t" +
                entry.file + "\t" + entry.url + "\t" +
                number_or_empty(entry.size, UNKNOWN_REMOTE_SIZE) + "\t" +
                format_time(entry.modified));
}

}  // namespace

// Gathers all rows from the catalog queries and then from the URLs, and prints the table only at
// the end. An interrupt seen after either stage therefore returns before any row is printed, not
// with half a table.
int run_ls(const Arguments& arguments) {
  if (asks_for_help(arguments)) return show_help(HELP.c_str());
  const CommandLine line(arguments, remote_options());
  const RemoteQuery query = read_remote_query(line, false);
  TransferProgress progress("listing", false);
  bool failed = false;
  std::vector<CatalogEntry> entries;
  if (!query.queries.empty()) entries = list_catalog(query, &progress, &failed);
  if (interrupted()) return report_interrupt();
  if (!query.urls.empty()) {
    const std::vector<ListingOutcome> listings = list_folders(
        query.urls, query.transfer, static_cast<int64_t>(std::time(nullptr)), &progress);
    if (interrupted()) return report_interrupt();
    // Outcome i belongs to URL i. A folder that failed is named in a complaint and makes the exit
    // status 1, but the rows of the others are still printed.
    for (size_t i = 0; i < listings.size(); i++) {
      if (!listings[i].ok) {
        console().complain(query.urls[i] + ": " + listings[i].message);
        failed = true;
        continue;
      }
      const std::string folder = folder_url(query.urls[i]);
      for (const RemoteEntry& remote : listings[i].entries) {
        CatalogEntry entry;
        // A subfolder's name gets a slash, which its URL then carries too: "x" becomes "x/". Only
        // the file, URL, size and time are set for these rows, as nothing here reads a system or a
        // year from the name.
        entry.file = remote.name + (remote.folder ? "/" : "");
        entry.url = folder + entry.file;
        entry.size = remote.size;
        entry.modified = remote.modified;
        entries.push_back(entry);
      }
    }
  }
  console().say("system\ttype\tuf\tyear\tmonth\tpart\tfile\turl\tsize\tmodified");
  for (const CatalogEntry& entry : entries) print_entry(entry);
  return failed ? EXIT_SOME_FAILED : EXIT_ALL_GOOD;
}

}  // namespace quarnelo::tool
