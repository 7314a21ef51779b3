/*
 * Round-trip checks around the encoder and decoder, run on buffers in memory. Compressed bytes are
 * gathered in a vector through callbacks, decoded again and compared with the source, so a caller
 * gets back only data that passed. A mismatch ends the process with status 1, which is why no
 * function here returns an error. Read position lives in a MemoryReader, so each pass needs a
 * fresh or restarted one.
 */
#include "compress_inputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dbc_files.h"
#include "dbf/dbc_layout.h"
#include "dbf_samples.h"
#include "decompress/blast.h"

namespace quarnelo_bench {
namespace {

// Being noreturn lets checked_dbc end in a call to it without a return value.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// On failure the vector still holds whatever was output before the stop, so callers must test
// result as well as the bytes.
std::vector<uint8_t> decode(const uint8_t* stream, uint64_t size, int32_t* result) {
  MemoryReader input = {stream, size, 0};
  std::vector<uint8_t> out;
  *result = blast(read_memory, &input, keep_bytes, &out, nullptr, nullptr);
  return out;
}

}  // namespace

// Hands out pointers into the caller's buffer without copying, so that buffer must outlive the
// reading. A size of 2.5 MiB gives blocks of 1, 1 and 0.5 MiB, then 0 for the end.
uint32_t read_memory(void* context, const uint8_t** next) {
  MemoryReader* reader = static_cast<MemoryReader*>(context);
  const uint64_t left = reader->size - reader->offset;
  // Compared in 64 bits before narrowing, so a remainder of 4 GiB or more is not truncated.
  const uint32_t count = left < (1u << 20) ? static_cast<uint32_t>(left) : (1u << 20);
  *next = reader->data + reader->offset;
  reader->offset += count;
  return count;
}

int32_t restart_memory(void* context) {
  static_cast<MemoryReader*>(context)->offset = 0;
  return 0;
}

int32_t count_bytes(void* context, const uint8_t*, uint32_t count) {
  *static_cast<uint64_t*>(context) += count;
  return 0;
}

int32_t keep_bytes(void* context, const uint8_t* data, uint32_t count) {
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), data, data + count);
  return 0;
}

std::vector<RealTable> load_real_tables(const std::string& folder) {
  std::vector<RealTable> tables;
  for (const std::string& path : quarnelo_test::dbc_files_in(folder)) {
    const std::vector<uint8_t> file = quarnelo_test::read_file(path);
    quarnelo::DbcParts parts;
    if (!quarnelo::split_dbc(file.data(), file.size(), &parts)) fail(path + ": not a .dbc file");
    int32_t result = 0;
    const std::vector<uint8_t> records = decode(parts.stream, parts.stream_size, &result);
    RealTable t;
    t.name = std::filesystem::path(path).filename().string();
    // The header is stored uncompressed and the CRC-32 covers it together with the records, so
    // both are joined before the check.
    t.table.assign(file.begin(), file.begin() + parts.header_size);
    t.table.insert(t.table.end(), records.begin(), records.end());
    if (result != BLAST_OK ||
        quarnelo_test::crc32_of(t.table.data(), t.table.size()) != parts.stored_crc) {
      fail(path + ": does not decode to its stored CRC-32");
    }
    t.published_size = file.size();
    t.published_stream = parts.stream_size;
    tables.push_back(std::move(t));
  }
  if (tables.empty()) fail("no .dbc file in " + folder);
  return tables;
}

std::vector<uint8_t> checked_dbc(const std::string& name, const std::vector<uint8_t>& table,
                                 int level) {
  MemoryReader reader = {table.data(), table.size(), 0};
  const DbcTableReader source = {restart_memory, read_memory, &reader};
  const ImplodeOptions options = {0, 6, level};
  std::vector<uint8_t> file;
  const int32_t written = dbc_write(&source, keep_bytes, &file, &options);
  if (written != DBC_WRITE_OK) fail(name + ": " + dbc_write_message(written));
  quarnelo::DbcParts parts;
  int32_t result = -9;
  if (quarnelo::split_dbc(file.data(), file.size(), &parts)) {
    std::vector<uint8_t> back(file.begin(), file.begin() + parts.header_size);
    const std::vector<uint8_t> records = decode(parts.stream, parts.stream_size, &result);
    back.insert(back.end(), records.begin(), records.end());
    // Equality proves the contents; the CRC-32 test also covers the checksum field written in the
    // file, which the comparison does not touch.
    if (result == BLAST_OK && back == table &&
        quarnelo_test::crc32_of(back.data(), back.size()) == parts.stored_crc) {
      return file;
    }
  }
  fail(name + ": the written file does not convert back to the table");
}

std::vector<uint8_t> checked_stream(const std::string& name, const std::vector<uint8_t>& data,
                                    int level) {
  MemoryReader reader = {data.data(), data.size(), 0};
  const ImplodeOptions options = {0, 6, level};
  std::vector<uint8_t> stream;
  if (implode(read_memory, &reader, keep_bytes, &stream, &options) != IMPLODE_OK) {
    fail(name + ": implode failed");
  }
  int32_t result = 0;
  // The left side of || is evaluated first, so decode has set result before it is read.
  if (decode(stream.data(), stream.size(), &result) != data || result != BLAST_OK) {
    fail(name + ": the stream does not decode to the input");
  }
  return stream;
}

}  // namespace quarnelo_bench
