// Which build of the library a bench program measures: the core linked into
// the program, or a shared library (such as the one R builds) opened at run
// time, whose exported blast and dbc2dbf are then called through pointers.
#ifndef QUARNELO_NATIVE_BENCH_ENTRY_POINTS_H
#define QUARNELO_NATIVE_BENCH_ENTRY_POINTS_H

#include <string>

#include "decompress/blast.h"

namespace quarnelo_bench {

using BlastFunction = int32_t (*)(InputCallback, void*, OutputCallback, void*,
                                  uint32_t*, const uint8_t**);
using Dbc2dbfFunction = void (*)(char**, char**, int*, char**);

struct EntryPoints {
  BlastFunction blast;
  Dbc2dbfFunction dbc2dbf;
  // "static core (<build flags>)" or "library <path>".
  std::string label;
  // True when the functions come from a shared library.
  bool from_library;
};

// Takes "--library=PATH" out of argv (so that later parsers do not see it);
// without it, uses the environment variable QUARNELO_LIBRARY when set and not
// empty, else the linked core. Exits with a message when the library cannot be
// opened or lacks one of the two functions.
EntryPoints choose_entry_points(int* argc, char** argv);

// The entry points chosen by the last choose_entry_points call.
const EntryPoints& entry_points();

}  // namespace quarnelo_bench

#endif
