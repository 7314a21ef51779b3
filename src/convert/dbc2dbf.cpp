// The conversion, step by step. Each failure sets the status and its message,
// releases what is held (the header buffer first, then the input, then the
// output) and returns; the output, once opened, is never removed.
#include "dbc2dbf.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dbc_stream.h"
#include "same_file.h"

namespace quarnelo {
namespace {

// Offset of the DBF header-length field (unsigned 16-bit, little-endian).
constexpr long HEADER_SIZE_OFFSET = 8;
// Size of the check value between the header and the implode stream.
constexpr long CHECK_VALUE_SIZE = 4;

struct Outcome {
  int status;
  const char* message;
};

constexpr Outcome SUCCESS = {0, ""};
constexpr Outcome CANNOT_OPEN_INPUT = {1, "cannot open input .dbc file"};
constexpr Outcome CANNOT_OPEN_OUTPUT = {2, "cannot open output .dbf file"};
constexpr Outcome CANNOT_SEEK_HEADER_SIZE = {
    3, "failed to seek to header offset in .dbc file"};
constexpr Outcome FILE_TOO_SMALL = {
    3, "failed to read header size from .dbc file (file too small)"};
constexpr Outcome INVALID_HEADER_SIZE = {
    4, "invalid DBF header size in .dbc file"};
constexpr Outcome CANNOT_REWIND = {5, "failed to rewind .dbc file"};
constexpr Outcome NO_MEMORY_FOR_HEADER = {
    5, "memory allocation failed for DBF header"};
constexpr Outcome CANNOT_READ_HEADER = {
    5, "failed to read DBF header from .dbc file"};
constexpr Outcome CANNOT_WRITE_HEADER = {
    6, "failed to write DBF header to output file"};
constexpr Outcome CANNOT_SEEK_STREAM = {
    7, "failed to seek past CRC in .dbc file"};
constexpr Outcome DECOMPRESSION_FAILED = {8, "blast decompression failed"};
constexpr Outcome CANNOT_FINISH_OUTPUT = {9, "failed to write .dbf output file"};

void report(const Outcome& outcome, int* status, char** message) {
  status[0] = outcome.status;
  // The host copies the text after the call; it is never written through.
  message[0] = const_cast<char*>(outcome.message);
}

// Runs the conversion on two open streams. The output is closed by the caller.
Outcome convert(std::FILE* input, std::FILE* output) {
  if (std::fseek(input, HEADER_SIZE_OFFSET, SEEK_SET) != 0) {
    return CANNOT_SEEK_HEADER_SIZE;
  }
  uint8_t size_field[2];
  if (std::fread(size_field, 1, 2, input) < 2) return FILE_TOO_SMALL;
  const size_t header_size = size_field[0] + 256u * size_field[1];
  if (header_size == 0) return INVALID_HEADER_SIZE;
  if (std::fseek(input, 0, SEEK_SET) != 0) return CANNOT_REWIND;

  void* header = std::malloc(header_size);
  if (header == nullptr) return NO_MEMORY_FOR_HEADER;
  if (std::fread(header, 1, header_size, input) < header_size) {
    std::free(header);
    return CANNOT_READ_HEADER;
  }
  const size_t written = std::fwrite(header, 1, header_size, output);
  std::free(header);
  if (written < header_size) return CANNOT_WRITE_HEADER;

  if (std::fseek(input, static_cast<long>(header_size) + CHECK_VALUE_SIZE,
                 SEEK_SET) != 0) {
    return CANNOT_SEEK_STREAM;
  }
  if (blast(dbc_read_input, input, dbc_write_output, output, nullptr,
            nullptr) != BLAST_OK) {
    return DECOMPRESSION_FAILED;
  }
  return SUCCESS;
}

}  // namespace
}  // namespace quarnelo

extern "C" void dbc2dbf(char** input_path, char** output_path, int* status,
                        char** message) {
  using namespace quarnelo;
  report(SUCCESS, status, message);

  std::FILE* input = std::fopen(input_path[0], "rb");
  if (input == nullptr) {
    report(CANNOT_OPEN_INPUT, status, message);
    return;
  }
  // Opening the input itself with "wb" would empty it before it is read.
  if (names_open_file(output_path[0], input)) {
    std::fclose(input);
    report(CANNOT_OPEN_OUTPUT, status, message);
    return;
  }
  std::FILE* output = std::fopen(output_path[0], "wb");
  if (output == nullptr) {
    std::fclose(input);
    report(CANNOT_OPEN_OUTPUT, status, message);
    return;
  }

  const Outcome outcome = convert(input, output);
  std::fclose(input);
  if (outcome.status != 0) {
    std::fclose(output);
    report(outcome, status, message);
    return;
  }
  // Output that the stream holds back is written out only now; a failure here
  // (a full disk, a quota) means the file is incomplete.
  const bool flushed = std::fflush(output) == 0;
  const bool closed = std::fclose(output) == 0;
  report(flushed && closed ? SUCCESS : CANNOT_FINISH_OUTPUT, status, message);
}
