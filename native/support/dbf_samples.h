// Sample data for round trips and benchmarks, and .dbc files built from it.
#ifndef QUARNELO_NATIVE_SUPPORT_DBF_SAMPLES_H
#define QUARNELO_NATIVE_SUPPORT_DBF_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnelo_test {

// A DBF table of about `size` bytes (header, fixed-width space-padded records
// of codes, dates, names and numbers, and the 0x1A end byte), deterministic
// for a seed.
std::vector<uint8_t> dbf_like_table(size_t size, uint32_t seed);

// Text with little repetition: pseudo-random words of pseudo-random letters,
// digits and punctuation, `size` bytes.
std::vector<uint8_t> low_redundancy_text(size_t size, uint32_t seed);

// The .dbc form of a DBF file: its header (size from bytes 8 and 9), the
// CRC-32 of the whole file little-endian, then the rest imploded. The inverse
// of quarnelo::split_dbc.
std::vector<uint8_t> make_dbc(const std::vector<uint8_t>& dbf, int literal_mode,
                              int dictionary_bits);

// The bytes of a file as a download in text mode leaves them: every 0x0A
// written as 0x0D 0x0A.
std::vector<uint8_t> as_text_mode_download(const std::vector<uint8_t>& bytes);

// Reads and writes whole files; throw std::runtime_error on failure.
std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// CRC-32 (zlib's) of a buffer, continued from crc (0 to start).
uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace quarnelo_test

#endif
