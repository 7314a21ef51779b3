// Whether a subcommand's arguments ask for its help (-h or --help before
// any "--"), which is shown whatever else they hold.
#ifndef QUARNELO_DBC_HELP_REQUEST_H
#define QUARNELO_DBC_HELP_REQUEST_H

#include <cstdio>
#include <string>
#include <vector>

namespace quarnelo::tool {

inline bool asks_for_help(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help") return true;
  }
  return false;
}

inline int show_help(const char* text) {
  std::fputs(text, stdout);
  return 0;
}

}  // namespace quarnelo::tool

#endif
