// dbc fetch: the publisher's files into a folder, checked, resumable.
#include <sys/stat.h>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "exit_status.h"
#include "help_request.h"
#include "interrupt.h"
#include "remote_query.h"

namespace quarnelo::tool {

namespace {

// A std::string, because the help of the shared remote options is joined into the middle of it;
// show_help() takes its c_str().
const std::string HELP = std::string(
    "Usage: dbc fetch SYSTEM [TYPE...] [SYSTEM [TYPE...]]... [-d DIR] [options]\n"
    "       dbc fetch URL... [-d DIR] [options]\n"
    "       dbc ls ... | dbc fetch - [-d DIR] [options]\n"
    "\n"
    "Downloads the files that `dbc ls` lists for the same arguments (or the\n"
    "files given by URL, or the URLs on standard input, one per line or as\n"
    "the table of dbc ls) into DIR, and prints one line per file: \"PATH:\n"
    "downloaded, N bytes\", \"PATH: cached\" (already there, of the server's size\n"
    "and sound), or on standard error what went wrong.\n"
    "\n"
    "  -d, --dir DIR    the folder to download into (default: the current one)\n"
    "  -f, --force      replace a file in DIR that differs from the server's\n"
    "                   (it is kept until the new copy has passed its check)\n"
    "  --no-verify      publish files without checking their tables\n") +
    REMOTE_OPTIONS_HELP +
    "  -h, --help       show this help\n"
    "\n"
    "FTP transfers are always binary. A transfer cut short or timed out is\n"
    "tried again after a pause and taken up where it ended; a file the server\n"
    "does not have is not tried again. Files wait in DIR/.quarnelo-partial/\n"
    "until they are complete and their tables read whole, with their records\n"
    "and their CRC-32; an interrupted run leaves them there, and the next run\n"
    "resumes them. A file that fails its check is fetched once more, and then\n"
    "reported. Nothing in DIR is replaced without -f.\n"
    "\n"
    "Exit status: 0 when every file is in DIR, 1 when some is not, 2 for bad\n"
    "usage, 130 when interrupted (what was fetched stays for the next run).\n";

// Starts from the shared remote options, since read_remote_query() reads them from the same
// command line as the three added here.
std::vector<Option> fetch_options() {
  std::vector<Option> options = remote_options();
  options.push_back({"dir", 'd', true});
  options.push_back({"force", 'f', false});
  options.push_back({"no-verify", 0, false});
  return options;
}

std::string join_path(const std::string& folder, const std::string& name) {
  // Adds a slash only where one is needed: "data" and "data/" both give "data/a.dbc" for a.dbc,
  // and an empty folder gives the bare name.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

// Gathers the files to fetch from three places (catalog queries, entries already listed, plain
// URLs) into one list of requests, downloads them in a single call, then reports each. A name that
// cannot be fetched is reported and skipped, and the others go on.
int run_fetch(const Arguments& arguments) {
  if (asks_for_help(arguments)) return show_help(HELP.c_str());
  const CommandLine line(arguments, fetch_options());
  const RemoteQuery query = read_remote_query(line, true);
  const std::string* given = line.value("dir");
  const std::string folder = given != nullptr ? *given : ".";
  struct stat info;
  // The folder must exist already; it is not created here. stat() follows symbolic links, so a
  // link to a folder will do.
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw UsageError("the folder '" + folder + "' does not exist");
  }

  TransferProgress progress("fetching", true);
  // Shared by all the steps: list_catalog() gets its address, and the loops below set it too.
  // Nothing clears it, so one failure decides the exit status even when every later download
  // succeeds.
  bool failed = false;
  std::vector<DownloadRequest> requests;
  if (!query.queries.empty()) {
    for (const CatalogEntry& entry : list_catalog(query, &progress, &failed)) {
      requests.push_back({entry.url, join_path(folder, entry.file), entry.size, entry.modified});
    }
  }
  // An interrupt during the listing may have left the list short, so nothing is downloaded from
  // it.
  if (interrupted()) return report_interrupt();
  for (const CatalogEntry& entry : query.listed) {
    // Without a file name, join_path() would give the folder itself as the place to write.
    if (entry.file.empty()) {
      console().complain(entry.url + ": names a folder, not a file (dbc ls lists it)");
      failed = true;
      continue;
    }
    requests.push_back({entry.url, join_path(folder, entry.file), entry.size, entry.modified});
  }
  for (const std::string& url : query.urls) {
    const std::string name = url_file_name(url);
    if (name.empty()) {
      console().complain(url + ": names a folder, not a file (dbc ls lists it)");
      failed = true;
      continue;
    }
    // A bare URL comes with no listing, so its size and time are marked as unknown.
    requests.push_back({url, join_path(folder, name), UNKNOWN_REMOTE_SIZE, UNKNOWN_TIME});
  }
  const std::vector<DownloadOutcome> outcomes =
      download_files(requests, query.transfer, &progress);
  // outcomes[i] belongs to requests[i], which supplies the path and the URL of the message. The
  // requests must therefore keep their order once they are handed over.
  for (size_t i = 0; i < outcomes.size(); i++) {
    const DownloadOutcome& outcome = outcomes[i];
    const std::string& path = requests[i].path;
    switch (outcome.status) {
      case DownloadStatus::downloaded:
        console().say(path + ": downloaded, " + std::to_string(outcome.bytes) + " bytes");
        break;
      case DownloadStatus::cached:
        console().say(path + ": cached");
        break;
      case DownloadStatus::failed:
        console().complain(path + ": " + outcome.message + " (" + requests[i].url + ")");
        failed = true;
        break;
      // Neither a message nor a failure for the single file: the check after the loop reports the
      // interrupt once for the whole run.
      case DownloadStatus::interrupted:
        break;
    }
  }
  // Tested before `failed`, so an interrupted run is reported as such even if some files had
  // failed already.
  if (interrupted()) return report_interrupt();
  return failed ? EXIT_SOME_FAILED : EXIT_ALL_GOOD;
}

}  // namespace quarnelo::tool
