/*
 * Gathers the blast and dbc2dbf pointers that a benchmark calls, either from shared libraries or
 * from the linked core. choose_builds first strips the --library= options from argv, then opens
 * each path in the order given; the core is used only when there was no such option.
 */
#include "measured_builds.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/dbc2dbf.h"

namespace quarnelo_bench {
namespace {

MeasuredBuild open_library(const std::string& path) {
  // RTLD_LOCAL keeps each library's symbols apart from the program's own
  // core and from the other libraries. The handle stays open for good.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* blast_symbol = handle != nullptr ? dlsym(handle, "blast") : nullptr;
  void* dbc2dbf_symbol = handle != nullptr ? dlsym(handle, "dbc2dbf") : nullptr;
  if (blast_symbol == nullptr || dbc2dbf_symbol == nullptr) {
    // dlerror() is asked only when the open itself failed; a library that opened but lacks a
    // function is reported as "missing".
    std::fprintf(stderr, "cannot take blast and dbc2dbf from %s: %s\n", path.c_str(),
                 handle == nullptr ? dlerror() : "missing");
    std::exit(2);
  }
  return {path, reinterpret_cast<BlastFunction>(blast_symbol),
          reinterpret_cast<Dbc2dbfFunction>(dbc2dbf_symbol)};
}

}  // namespace

std::vector<std::string> take_option_values(int* argc, char** argv, const char* option) {
  const size_t prefix = std::strlen(option);
  std::vector<std::string> values;
  // argv[0] stays. Kept arguments move down in place, and kept never passes i, so no unread
  // argument is overwritten.
  int kept = 1;
  for (int i = 1; i < *argc; i++) {
    if (std::strncmp(argv[i], option, prefix) == 0) {
      values.push_back(argv[i] + prefix);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  // Restores the null pointer that ends argv, now at its shorter length.
  argv[kept] = nullptr;
  return values;
}

std::vector<MeasuredBuild> choose_builds(int* argc, char** argv) {
  std::vector<MeasuredBuild> builds;
  for (const std::string& path : take_option_values(argc, argv, "--library=")) {
    builds.push_back(open_library(path));
  }
  if (builds.empty()) builds.push_back({"core", blast, dbc2dbf});
  return builds;
}

}  // namespace quarnelo_bench
