// dbc: converts, checks and describes .dbc files (DBF tables compressed with
// the PKWARE DCL implode method) from the command line.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "exit_status.h"
#include "interrupt.h"

namespace quarnelo::tool {

namespace {

const char* const HELP =
    "Usage: dbc COMMAND [ARGUMENTS...]\n"
    "\n"
    "Reads .dbc files: dBase (DBF) tables whose records are compressed with the\n"
    "PKWARE DCL implode method, as DATASUS publishes them.\n"
    "\n"
    "Commands:\n"
    "  decompress FILE... [-o OUT | -d DIR] [-f] [-j N]\n"
    "      .dbc files into .dbf files\n"
    "  compress FILE.dbf... [-o OUT | -d DIR] [-f] [-j N] [--best]\n"
    "      .dbf files into .dbc files\n"
    "  verify FILE... [-j N]\n"
    "      check each table against its CRC-32 and its record count\n"
    "  info FILE... [--json]\n"
    "      describe the header of each file\n"
    "  csv FILE... [--columns A,B,...] [--encoding E] [--id NAME] [--schema S] [-o OUT] [-f]\n"
    "      the table as CSV, with the values of R's read_dbc()\n"
    "  ls SYSTEM [TYPE...] | URL... [--uf L] [--year L] [--month L]\n"
    "      the publisher's files, as a table\n"
    "  fetch SYSTEM [TYPE...] | URL... | - [-d DIR] [-j N] [-f]\n"
    "      download them, resumable and checked\n"
    "  repair FILE... [-o OUT | -d DIR] [-f] [-j N]\n"
    "      undo the damage of a download in text mode\n"
    "\n"
    "A FILE of - is standard input. \"dbc COMMAND --help\" tells more of each.\n"
    "\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "Exit status: 0 all good, 1 some file failed, 2 bad usage, 130 interrupted.\n";

// One command word and the function that runs it; the function gets the words after its name and
// returns the exit status of the process.
struct Command {
  const char* name;
  int (*run)(const Arguments&);
};

// dispatch() searches this table from the top for an exact match, so a new command needs an entry
// here to be reachable.
const Command COMMANDS[] = {
    {"decompress", run_decompress},
    {"compress", run_compress},
    {"verify", run_verify},
    {"info", run_info},
    {"csv", run_csv},
    {"parquet", run_parquet},
    {"ls", run_ls},
    {"fetch", run_fetch},
    {"repair", run_repair},
};

// Options of the tool itself are looked for only in the first word: "dbc -h" is answered here,
// while in "dbc ls -h" the -h goes to run_ls.
int dispatch(const std::vector<std::string>& words) {
  if (words.empty()) {
    // With no command the help is an error message, so it goes to stderr with status 2; when asked
    // for with --help it goes to stdout with status 0.
    std::fputs(HELP, stderr);
    return EXIT_BAD_USAGE;
  }
  const std::string& first = words[0];
  if (first == "-h" || first == "--help") {
    std::fputs(HELP, stdout);
    return EXIT_ALL_GOOD;
  }
  if (first == "-V" || first == "--version") {
    std::printf("dbc (quarnelo) %s\n", DBC_VERSION);
    return EXIT_ALL_GOOD;
  }
  for (const Command& command : COMMANDS) {
    if (first != command.name) continue;
    const Arguments arguments(words.begin() + 1, words.end());
    // Usage errors are caught here and not in main() because the command's name is still known,
    // both to begin the message and to point to the right help. Other exceptions pass on to
    // main().
    try {
      return command.run(arguments);
    } catch (const UsageError& error) {
      console().complain(std::string(command.name) + ": " + error.what() +
                         " (see dbc " + command.name + " --help)");
      return EXIT_BAD_USAGE;
    }
  }
  console().complain("unknown command '" + first + "' (see dbc --help)");
  return EXIT_BAD_USAGE;
}

}  // namespace

}  // namespace quarnelo::tool

int main(int argc, char** argv) {
  using namespace quarnelo::tool;
  // Comes before any command runs, so that an early signal is noted by the handler and does not
  // end the process by default.
  watch_interrupts();
  try {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const int status = dispatch(words);
    // Output to stdout may sit in a buffer, so a full disk can show only at this flush. The
    // failure changes the status only when it was 0: a command that already returned 1, 2 or 130
    // keeps its own.
    if (std::fflush(stdout) != 0 && status == EXIT_ALL_GOOD) {
      console().complain("standard output could not be written");
      return EXIT_SOME_FAILED;
    }
    return status;
  } catch (const std::bad_alloc&) {
    console().complain("ran out of memory");
  } catch (const std::exception& error) {
    console().complain(error.what());
  }
  // Reached only after one of the handlers above has printed its message.
  return EXIT_SOME_FAILED;
}
