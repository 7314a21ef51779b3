// Real .dbc files on disk: finding them, and reading one into its parts
// through the one splitter of the layout (src/dbf/dbc_layout.h).
#ifndef QUARNELO_NATIVE_SUPPORT_DBC_FILES_H
#define QUARNELO_NATIVE_SUPPORT_DBC_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/dbc_layout.h"

namespace quarnelo_test {

// A whole .dbc file in memory and its parts, which point into `bytes`; it
// moves but is not copied, so that the parts stay valid.
struct DbcFile {
  std::string path;
  std::vector<uint8_t> bytes;
  quarnelo::DbcParts parts{};

  DbcFile() = default;
  DbcFile(DbcFile&&) = default;
  DbcFile& operator=(DbcFile&&) = default;
  DbcFile(const DbcFile&) = delete;
  DbcFile& operator=(const DbcFile&) = delete;

  // The implode stream alone, as its own buffer.
  std::vector<uint8_t> stream() const {
    return std::vector<uint8_t>(parts.stream, parts.stream + parts.stream_size);
  }
};

// Reads and splits a .dbc file; throws std::runtime_error when it cannot be
// read or is too short for its header and check value.
DbcFile read_dbc_file(const std::string& path);

// The .dbc files of a folder (any case of the extension), sorted by name.
std::vector<std::string> dbc_files_in(const std::string& folder);

// The real files to run over: those of `fixtures`, then those of the larger
// outside corpus when one is asked for, by the environment variable
// QUARNELO_CORPUS or else by `corpus` (the build's choice; empty for none).
std::vector<std::string> real_dbc_files(const std::string& fixtures,
                                        const std::string& corpus);

}  // namespace quarnelo_test

#endif
