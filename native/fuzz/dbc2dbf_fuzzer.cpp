// Fuzz target of dbc2dbf: the input is written as a .dbc file and converted
// to a .dbf file in a temporary folder made once per process. The status, the
// message and the output are checked against what the bytes of the file call
// for, worked out here from the layout of the format and the status table:
// a header whose size is in bytes 8 and 9 (and which, from 12 bytes on,
// declares the size of the table), four check bytes, and the implode stream,
// which the plain decoder of reference_decoder.h decodes in memory.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/dbc2dbf.h"
#include "dbf/dbc_layout.h"
#include "fuzz_check.h"
#include "reference_decoder.h"

namespace {

struct Folder {
  std::string path;
  std::string input;
  std::string output;

  Folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/quarnelo-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    FUZZ_CHECK(mkdtemp(buffer.data()) != nullptr, "cannot make a temporary folder");
    path = buffer.data();
    input = path + "/input.dbc";
    output = path + "/output.dbf";
  }
  ~Folder() {
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(path.c_str());
  }
};

Folder& folder() {
  static Folder instance;
  return instance;
}

void write_whole(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr, "cannot create the input file");
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size,
             "cannot write the input file");
  FUZZ_CHECK(std::fclose(f) == 0, "cannot close the input file");
}

bool read_whole(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

struct Expected {
  int status;
  const char* message;
  bool has_output;            // header and decoded bytes were written
  std::vector<uint8_t> output;
};

// The declared table of a header of at least 12 bytes: header and records.
bool declared_size(const uint8_t* header, size_t header_size, uint64_t* size) {
  if (header_size < 12) return false;
  *size = header_size + uint64_t{quarnelo::read_le32(header + 4)} * quarnelo::read_le16(header + 10);
  return true;
}

Expected expect(const uint8_t* data, size_t size) {
  if (size < 10) {
    return {3, "failed to read header size from .dbc file (file too small)", false, {}};
  }
  const size_t header_size = quarnelo::header_size_field(data);
  if (header_size == 0) return {4, "invalid DBF header size in .dbc file", false, {}};
  if (header_size > size) {
    return {5, "failed to read DBF header from .dbc file", false, {}};
  }
  // Past the header, four check bytes (not verified), then the stream; a
  // file that ends among the check bytes has an empty stream.
  quarnelo::DbcParts parts{};
  const bool has_stream = quarnelo::split_dbc(data, size, &parts);
  const quarnelo_fuzz::ReferenceResult plain = quarnelo_fuzz::reference_decode(
      has_stream ? parts.stream : data, has_stream ? parts.stream_size : 0);
  Expected e{0, "", true, std::vector<uint8_t>(data, data + header_size)};
  uint64_t declared = 0;
  const bool declares = declared_size(data, header_size, &declared);
  const uint64_t limit = declared + 1 + 4096;
  if (declares && header_size + plain.output.size() > limit) {
    // The blocks of 4096 bytes (the last one shorter) that stay within the
    // limit are written; the first that goes past it is refused.
    size_t kept = 0;
    while (kept < plain.output.size()) {
      const size_t block = std::min<size_t>(4096, plain.output.size() - kept);
      if (header_size + kept + block > limit) break;
      kept += block;
    }
    e.output.insert(e.output.end(), plain.output.begin(),
                    plain.output.begin() + static_cast<std::ptrdiff_t>(kept));
    e.status = 10;
    e.message = "decompressed table is longer than its header declares";
    return e;
  }
  e.output.insert(e.output.end(), plain.output.begin(), plain.output.end());
  if (plain.result != 0) {
    e.status = 8;
    e.message = "blast decompression failed";
  } else if (declares && header_size + plain.output.size() < declared) {
    e.status = 11;
    e.message = "decompressed table is shorter than its header declares";
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Folder& f = folder();
  write_whole(f.input, data, size);
  std::remove(f.output.c_str());

  std::vector<char> input_path(f.input.begin(), f.input.end());
  input_path.push_back('\0');
  std::vector<char> output_path(f.output.begin(), f.output.end());
  output_path.push_back('\0');
  char* input_arg = input_path.data();
  char* output_arg = output_path.data();
  int status = -1;
  char* message = nullptr;
  dbc2dbf(&input_arg, &output_arg, &status, &message);

  FUZZ_CHECK(status >= 0 && status <= 11, "status outside 0..11");
  FUZZ_CHECK(message != nullptr, "null message");
  FUZZ_CHECK((status == 0) == (message[0] == '\0'),
             "message empty exactly when the status is 0");
  const Expected expected = expect(data, size);
  FUZZ_CHECK(status == expected.status, "status differs from what the file calls for");
  FUZZ_CHECK(std::strcmp(message, expected.message) == 0,
             "message differs from the status table");

  // The output is opened before the input is read and never removed.
  std::vector<uint8_t> output;
  FUZZ_CHECK(read_whole(f.output, &output), "no output file");
  if (expected.has_output) {
    const size_t header_size = quarnelo::header_size_field(data);
    FUZZ_CHECK(output.size() >= header_size &&
                   std::memcmp(output.data(), data, header_size) == 0,
               "output does not start with the header of the input");
    FUZZ_CHECK(output == expected.output,
               "output is not the header followed by the decoded stream");
  } else {
    FUZZ_CHECK(output.empty(), "output written although the header was not read");
  }

  std::vector<uint8_t> input;
  FUZZ_CHECK(read_whole(f.input, &input) && input.size() == size &&
                 (size == 0 || std::memcmp(input.data(), data, size) == 0),
             "the input file changed");
  return 0;
}
