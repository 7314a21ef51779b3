// The conversion, step by step. Each failure sets the status and its message,
// releases what is held (the header buffer first, then the input, then the
// output) and returns; the output, once opened, is never removed.
#include "dbc2dbf.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../dbf/dbf_header.h"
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

constexpr Outcome SUCCESS = {DBC2DBF_OK, ""};
constexpr Outcome CANNOT_OPEN_INPUT = {DBC2DBF_CANNOT_OPEN_INPUT,
                                       "cannot open input .dbc file"};
constexpr Outcome CANNOT_OPEN_OUTPUT = {DBC2DBF_CANNOT_OPEN_OUTPUT,
                                        "cannot open output .dbf file"};
constexpr Outcome CANNOT_SEEK_HEADER_SIZE = {
    DBC2DBF_CANNOT_READ_HEADER_SIZE,
    "failed to seek to header offset in .dbc file"};
constexpr Outcome FILE_TOO_SMALL = {
    DBC2DBF_CANNOT_READ_HEADER_SIZE,
    "failed to read header size from .dbc file (file too small)"};
constexpr Outcome INVALID_HEADER_SIZE = {
    DBC2DBF_INVALID_HEADER_SIZE, "invalid DBF header size in .dbc file"};
constexpr Outcome CANNOT_REWIND = {DBC2DBF_CANNOT_READ_HEADER,
                                   "failed to rewind .dbc file"};
constexpr Outcome NO_MEMORY_FOR_HEADER = {
    DBC2DBF_CANNOT_READ_HEADER, "memory allocation failed for DBF header"};
constexpr Outcome CANNOT_READ_HEADER = {
    DBC2DBF_CANNOT_READ_HEADER, "failed to read DBF header from .dbc file"};
constexpr Outcome CANNOT_WRITE_HEADER = {
    DBC2DBF_CANNOT_WRITE_HEADER, "failed to write DBF header to output file"};
constexpr Outcome CANNOT_SEEK_STREAM = {
    DBC2DBF_CANNOT_SEEK_STREAM, "failed to seek past CRC in .dbc file"};
constexpr Outcome DECOMPRESSION_FAILED = {DBC2DBF_DECOMPRESSION_FAILED,
                                          "blast decompression failed"};
constexpr Outcome CANNOT_WRITE_OUTPUT = {DBC2DBF_CANNOT_WRITE_OUTPUT,
                                         "failed to write .dbf output file"};
constexpr Outcome LONGER_THAN_DECLARED = {
    DBC2DBF_LONGER_THAN_DECLARED,
    "decompressed table is longer than its header declares"};
constexpr Outcome SHORTER_THAN_DECLARED = {
    DBC2DBF_SHORTER_THAN_DECLARED,
    "decompressed table is shorter than its header declares"};

// A header shorter than this does not hold the record count (bytes 4-7) and
// the record length (bytes 10-11), and declares no size.
constexpr size_t DECLARING_HEADER_SIZE = 12;
constexpr uint64_t NO_DECLARED_SIZE = UINT64_MAX;

// Header and records, as a header of header_size bytes at `header` declares
// them, or NO_DECLARED_SIZE.
uint64_t declared_size(const uint8_t* header, size_t header_size) {
  if (header_size < DECLARING_HEADER_SIZE) return NO_DECLARED_SIZE;
  return header_size + uint64_t{read_le32(header + 4)} * read_le16(header + 10);
}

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

  uint8_t* header = static_cast<uint8_t*>(std::malloc(header_size));
  if (header == nullptr) return NO_MEMORY_FOR_HEADER;
  if (std::fread(header, 1, header_size, input) < header_size) {
    std::free(header);
    return CANNOT_READ_HEADER;
  }
  const size_t written = std::fwrite(header, 1, header_size, output);
  const uint64_t declared = declared_size(header, header_size);
  std::free(header);
  if (written < header_size) return CANNOT_WRITE_HEADER;

  if (std::fseek(input, static_cast<long>(header_size) + CHECK_VALUE_SIZE,
                 SEEK_SET) != 0) {
    return CANNOT_SEEK_STREAM;
  }
  DbcOutput sink = {output, header_size,
                    declared == NO_DECLARED_SIZE
                        ? NO_DECLARED_SIZE
                        : declared + 1 + TABLE_SIZE_MARGIN,
                    false, false};
  const int32_t result =
      blast(dbc_read_input, input, dbc_write_output, &sink, nullptr, nullptr);
  // A refusal of the sink's own is told apart from bad data; a write failure
  // first, since it leaves the output short whatever the data.
  if (sink.write_failed) return CANNOT_WRITE_OUTPUT;
  if (sink.past_limit) return LONGER_THAN_DECLARED;
  if (result != BLAST_OK) return DECOMPRESSION_FAILED;
  if (declared != NO_DECLARED_SIZE && sink.written < declared) {
    return SHORTER_THAN_DECLARED;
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
  // Before any output, as setvbuf requires; a stream that keeps its default
  // buffer still works, only slower.
  std::setvbuf(output, dbc_output_buffer, _IOFBF, DBC_OUTPUT_BUFFER_SIZE);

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
  report(flushed && closed ? SUCCESS : CANNOT_WRITE_OUTPUT, status, message);
}
