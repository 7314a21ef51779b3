// The builds of the library that a benchmark program measures side by side in
// one run: the core linked into the program, or shared libraries (such as one
// built with R's flags by r_library.sh) whose exported blast and dbc2dbf are
// called through pointers.
#ifndef QUARNELO_NATIVE_BENCH_MEASURED_BUILDS_H
#define QUARNELO_NATIVE_BENCH_MEASURED_BUILDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "decompress/blast.h"

namespace quarnelo_bench {

using BlastFunction = int32_t (*)(InputCallback, void*, OutputCallback, void*,
                                  uint32_t*, const uint8_t**);
using Dbc2dbfFunction = void (*)(char**, char**, int*, char**);

struct MeasuredBuild {
  std::string label;  // "core", or the library's path
  BlastFunction blast;
  Dbc2dbfFunction dbc2dbf;
};

// Takes every "--library=PATH" out of argv, so that Google Benchmark does not
// see them, and opens each library; without any, the linked core. Exits with
// a message when a library cannot be opened or lacks one of the functions.
std::vector<MeasuredBuild> choose_builds(int* argc, char** argv);

// Takes every argument that begins with `option` (such as "--dbc=") out of
// argv and returns what follows it in each, in order.
std::vector<std::string> take_option_values(int* argc, char** argv, const char* option);

}  // namespace quarnelo_bench

#endif
