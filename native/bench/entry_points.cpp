#include "entry_points.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/dbc2dbf.h"

#ifndef QUARNELO_CORE_FLAGS
#define QUARNELO_CORE_FLAGS "unknown flags"
#endif

namespace quarnelo_bench {
namespace {

EntryPoints chosen = {blast, dbc2dbf, "static core (" QUARNELO_CORE_FLAGS ")",
                      false};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(2);
}

EntryPoints open_library(const std::string& path) {
  // RTLD_LOCAL keeps the library's symbols out of the global scope, so the
  // program's own copies of blast and dbc2dbf and the library's stay apart.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) fail("cannot open library " + path + ": " + dlerror());
  void* blast_symbol = dlsym(handle, "blast");
  void* dbc2dbf_symbol = dlsym(handle, "dbc2dbf");
  if (blast_symbol == nullptr || dbc2dbf_symbol == nullptr) {
    fail("library " + path + " does not export blast and dbc2dbf");
  }
  // The handle stays open for the life of the program.
  return {reinterpret_cast<BlastFunction>(blast_symbol),
          reinterpret_cast<Dbc2dbfFunction>(dbc2dbf_symbol), "library " + path,
          true};
}

}  // namespace

EntryPoints choose_entry_points(int* argc, char** argv) {
  static const char kOption[] = "--library=";
  std::string path;
  int kept = 1;
  for (int i = 1; i < *argc; i++) {
    if (std::strncmp(argv[i], kOption, sizeof kOption - 1) == 0) {
      path = argv[i] + sizeof kOption - 1;
      if (path.empty()) fail("--library= needs a path");
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  argv[kept] = nullptr;
  if (path.empty()) {
    const char* from_environment = std::getenv("QUARNELO_LIBRARY");
    if (from_environment != nullptr) path = from_environment;
  }
  if (!path.empty()) chosen = open_library(path);
  return chosen;
}

const EntryPoints& entry_points() { return chosen; }

}  // namespace quarnelo_bench
