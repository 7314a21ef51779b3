// convert_file [--library=PATH] IN.dbc OUT.dbf
//   Converts with dbc2dbf and nothing else, so that the peak memory of the
//   process is that of the conversion. Prints the status and message; the exit
//   status is the converter's status.
// convert_file [--library=PATH] --verify IN.dbc OUT.dbf
//   Checks, without converting, that OUT.dbf is what IN.dbc decodes to: the
//   same size and the CRC-32 stored in IN.dbc.
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "entry_points.h"
#include "large_dbc.h"

namespace {

// CRC-32 and size of a file, read in 64 KiB pieces.
bool crc_of_file(const char* path, uint32_t* crc, uint64_t* size) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  static uint8_t buffer[65536];
  uLong value = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    value = crc32(value, buffer, static_cast<uInt>(n));
    total += n;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  *crc = static_cast<uint32_t>(value);
  *size = total;
  return !failed;
}

int verify(const char* dbc_path, const char* dbf_path) {
  try {
    const quarnelo_bench::DbcFacts expected =
        quarnelo_bench::verify_dbc(dbc_path, quarnelo_bench::entry_points().blast);
    uint32_t crc = 0;
    uint64_t size = 0;
    if (!crc_of_file(dbf_path, &crc, &size)) {
      std::fprintf(stderr, "cannot read %s\n", dbf_path);
      return 1;
    }
    if (crc != expected.crc || size != expected.dbf_size) {
      std::fprintf(stderr, "%s: %" PRIu64 " bytes, CRC-32 %08" PRIx32
                   "; expected %" PRIu64 " bytes, CRC-32 %08" PRIx32 "\n",
                   dbf_path, size, crc, expected.dbf_size, expected.crc);
      return 1;
    }
    std::printf("%s: %" PRIu64 " bytes, CRC-32 %08" PRIx32 " as stored in %s\n",
                dbf_path, size, crc, dbc_path);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const quarnelo_bench::EntryPoints& entry =
      quarnelo_bench::choose_entry_points(&argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--verify") == 0) {
    return verify(argv[2], argv[3]);
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: convert_file [--library=PATH] [--verify] IN.dbc OUT.dbf\n");
    return 2;
  }
  int status = -1;
  char* message = nullptr;
  entry.dbc2dbf(&argv[1], &argv[2], &status, &message);
  std::printf("%s: status %d \"%s\"\n", entry.label.c_str(), status,
              message != nullptr ? message : "(null)");
  return status;
}
