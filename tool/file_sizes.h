// The sizes of inputs, for progress and messages: UNKNOWN_SIZE for standard
// input and anything that is not a regular file.
#ifndef QUARNELO_DBC_FILE_SIZES_H
#define QUARNELO_DBC_FILE_SIZES_H

#include <cstdint>
#include <string>
#include <vector>

namespace quarnelo::tool {

uint64_t file_size(const std::string& path);
std::vector<uint64_t> file_sizes(const std::vector<std::string>& paths);

// The sum of the known sizes, or UNKNOWN_SIZE when none is known.
uint64_t total_size(const std::vector<uint64_t>& sizes);

}  // namespace quarnelo::tool

#endif
