// make_large_dbc OUT.dbc DBF_BYTES [--dbf=OUT.dbf] [--literal-mode=0|1]
//                [--dictionary-bits=4|5|6] [--threads=N] [--no-verify]
//
// Writes a generated .dbc whose .dbf has at least DBF_BYTES bytes (a suffix
// K, M or G multiplies by 2^10, 2^20, 2^30), then decodes it once with the
// linked blast and checks the stored CRC-32. Prints the sizes and the CRC-32.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "large_dbc.h"

namespace {

// Returns 0 for text that starts with no number or has anything after the suffix, and main treats
// 0 as a usage error. "16M" gives 16 << 20 = 16777216; "16MB" gives 0, because the B is still
// unread after the suffix.
uint64_t parse_size(const char* text) {
  char* end = nullptr;
  uint64_t value = std::strtoull(text, &end, 10);
  if (end == text) return 0;
  switch (*end) {
    case 'K': value <<= 10; end++; break;
    case 'M': value <<= 20; end++; break;
    case 'G': value <<= 30; end++; break;
    default: break;
  }
  return *end == '\0' ? value : 0;
}

// The name carries its "=", so the value is whatever follows, possibly an empty string. On a
// mismatch *value is left alone, which lets main try one option after another with the same
// string.
bool take_option(const char* argument, const char* name, std::string* value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(argument, name, n) != 0) return false;
  *value = argument + n;
  return true;
}

// Status 2 marks bad arguments; a failure while making or checking the file ends with 1.
int usage() {
  std::fprintf(stderr,
               "usage: make_large_dbc OUT.dbc DBF_BYTES[K|M|G] [--dbf=OUT.dbf] "
               "[--literal-mode=0|1] [--dictionary-bits=4|5|6] [--threads=N] "
               "[--no-verify]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string positional[2];
  int positional_count = 0;
  std::string dbf_path, value;
  int literal_mode = 0;
  int dictionary_bits = 6;
  // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound: 0
  // becomes 1, and 64 becomes 8.
  unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  bool verify = true;
  for (int i = 1; i < argc; i++) {
    if (take_option(argv[i], "--dbf=", &value)) {
      dbf_path = value;
    } else if (take_option(argv[i], "--literal-mode=", &value)) {
      literal_mode = std::atoi(value.c_str());
    } else if (take_option(argv[i], "--dictionary-bits=", &value)) {
      dictionary_bits = std::atoi(value.c_str());
    } else if (take_option(argv[i], "--threads=", &value)) {
      // Text without a leading number becomes 0, which the check after the loop refuses.
      threads = static_cast<unsigned>(std::atoi(value.c_str()));
    } else if (std::strcmp(argv[i], "--no-verify") == 0) {
      verify = false;
    } else if (argv[i][0] == '-' || positional_count == 2) {
      // Reached by an unknown option or a third positional argument. The test has to follow the
      // known options, since they begin with '-' too.
      return usage();
    } else {
      positional[positional_count++] = argv[i];
    }
  }
  // With fewer than two positional arguments the size stays 0, so the one test below covers both a
  // missing and an unreadable size.
  const uint64_t dbf_size = positional_count == 2 ? parse_size(positional[1].c_str()) : 0;
  if (dbf_size == 0 || (literal_mode != 0 && literal_mode != 1) ||
      dictionary_bits < 4 || dictionary_bits > 6 || threads == 0) {
    return usage();
  }

  try {
    const quarnelo_bench::DbcFacts made = quarnelo_bench::write_large_dbc(
        positional[0], dbf_path, dbf_size, literal_mode, dictionary_bits, threads);
    std::printf("%s: .dbc %" PRIu64 " bytes, .dbf %" PRIu64 " bytes, CRC-32 %08" PRIx32 "\n",
                positional[0].c_str(), made.dbc_size, made.dbf_size, made.crc);
    if (verify) {
      const quarnelo_bench::DbcFacts decoded =
          quarnelo_bench::verify_dbc(positional[0], blast);
      // A failed decode or a differing CRC-32 has already thrown, so what is left to compare is
      // the length against the one the writer reported.
      if (decoded.dbf_size != made.dbf_size) {
        std::fprintf(stderr, "decoded %" PRIu64 " bytes, expected %" PRIu64 "\n",
                     decoded.dbf_size, made.dbf_size);
        return 1;
      }
      std::printf("verified: decodes to %" PRIu64 " bytes with the stored CRC-32\n",
                  decoded.dbf_size);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_large_dbc: %s\n", e.what());
    return 1;
  }
  return 0;
}
