// A Parquet file's footer read back: where it lies, and its key-value
// metadata (FileMetaData field 5), which is what a dataset keeps of its
// sources. The bytes come from files in the user's folders, written by
// anyone: every length is checked against the bytes there are, and a footer
// larger than any that this system writes is refused before it is read.
#ifndef QUARNELO_PARQUET_PARQUET_FOOTER_H
#define QUARNELO_PARQUET_PARQUET_FOOTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarnelo {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The largest footer read back. A footer takes some hundred bytes per column
// and row group; ours stay far below this even for tables of many gigabytes.
constexpr uint32_t MAX_FOOTER_BYTES = 64u << 20;

// The length of the footer that a file's last 8 bytes give (little-endian
// length, then "PAR1"), or 0 when they are not a Parquet file's end, or the
// footer cannot lie in a file of `file_size` bytes (after its leading
// "PAR1"), or is larger than MAX_FOOTER_BYTES.
uint32_t parquet_footer_length(const uint8_t* end, uint64_t file_size);

// The key-value metadata of a footer, in order; false when the bytes are not
// a footer. Pairs whose key or value is not a binary are left out; a pair
// without a value has an empty one.
bool parquet_key_values(const uint8_t* footer, size_t size, KeyValues* pairs);

// The key-value metadata of the Parquet file at `path`; empty when the file
// is missing, unreadable, or not a Parquet file. Reads only its footer.
KeyValues read_parquet_key_values(const std::string& path);

}  // namespace quarnelo

#endif
