/*
 * Lists .dbc files by path and loads one at a time into memory, with its parts located inside the
 * loaded bytes. Listing looks at names and file types without opening the files, so a malformed
 * file shows up when it is read, as an exception that carries its path.
 */
#include "dbc_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "dbf_samples.h"

namespace quarnelo_test {

DbcFile read_dbc_file(const std::string& path) {
  DbcFile file;
  file.path = path;
  file.bytes = read_file(path);
  // The parts point into the buffer, so it must be filled before this call and not resized after
  // it.
  if (!quarnelo::split_dbc(file.bytes.data(), file.bytes.size(), &file.parts)) {
    throw std::runtime_error(path + " is too short for its header and check value");
  }
  return file;
}

std::vector<std::string> dbc_files_in(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (entry.is_regular_file() && extension == ".dbc") files.push_back(entry.path().string());
  }
  // Directory iteration has no specified order.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> real_dbc_files(const std::string& fixtures,
                                        const std::string& corpus) {
  std::vector<std::string> files = dbc_files_in(fixtures);
  const char* from_environment = std::getenv("QUARNELO_CORPUS");
  const std::string outside =
      from_environment != nullptr && *from_environment != '\0' ? from_environment : corpus;
  if (!outside.empty()) {
    const std::vector<std::string> more = dbc_files_in(outside);
    // Appended without a second sort or removal of duplicates, so the fixtures stay first.
    files.insert(files.end(), more.begin(), more.end());
  }
  return files;
}

}  // namespace quarnelo_test
