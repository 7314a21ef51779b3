// The check of the fuzz targets: a violated property stops the process with a
// message, so that libFuzzer (and the replay driver) report the input.
#ifndef QUARNELO_NATIVE_FUZZ_FUZZ_CHECK_H
#define QUARNELO_NATIVE_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                        \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__,     \
                   __LINE__, #condition, what);                            \
      std::abort();                                                        \
    }                                                                      \
  } while (0)

#endif
