/*
 * Looks up file sizes with stat() and adds them up, leaving out those that are unknown.
 */
#include "file_sizes.h"

#include <sys/stat.h>

#include "table/table_source.h"
#include "read/byte_source.h"

namespace quarnelo::tool {

uint64_t file_size(const std::string& path) {
  struct stat info;
  if (path == STANDARD_STREAM || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return UNKNOWN_SIZE;
  }
  return static_cast<uint64_t>(info.st_size);
}

std::vector<uint64_t> file_sizes(const std::vector<std::string>& paths) {
  std::vector<uint64_t> sizes;
  for (const std::string& path : paths) sizes.push_back(file_size(path));
  return sizes;
}

uint64_t total_size(const std::vector<uint64_t>& sizes) {
  uint64_t total = 0;
  bool known = false;
  for (const uint64_t size : sizes) {
    // Adding the mark would spoil the sum: 10, unknown and 5 give 15. An empty list gives
    // UNKNOWN_SIZE, not 0.
    if (size == UNKNOWN_SIZE) continue;
    total += size;
    known = true;
  }
  return known ? total : UNKNOWN_SIZE;
}

}  // namespace quarnelo::tool
