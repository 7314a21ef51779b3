// The exit statuses of `dbc`, the same for every subcommand.
#ifndef QUARNELO_DBC_EXIT_STATUS_H
#define QUARNELO_DBC_EXIT_STATUS_H

namespace quarnelo::tool {

enum ExitStatus : int {
  EXIT_ALL_GOOD = 0,     // every file was done as asked
  EXIT_SOME_FAILED = 1,  // at least one file failed; the others were done
  EXIT_BAD_USAGE = 2,    // the command line is wrong; nothing was done
  EXIT_INTERRUPTED = 130 // stopped by a signal; no partial output left
};

}  // namespace quarnelo::tool

#endif
