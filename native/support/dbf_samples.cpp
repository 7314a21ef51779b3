/*
 * Generates repeatable sample tables and text, packs a DBF into .dbc form, and moves whole files
 * to and from disk. A table is built front to back in one byte vector: the header sizes come from
 * the field list, then records are appended field by field with values drawn from one seeded
 * generator. The .dbc form reuses the table's header bytes and puts a checksum between them and
 * the compressed rest.
 */
#include "dbf_samples.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dbf/dbc_layout.h"
#include "implode_encoder.h"
#include "test_random.h"

namespace quarnelo_test {
namespace {

struct Field {
  const char* name;
  char type;
  uint8_t length;
};

// The record loop in dbf_like_table writes its values by hand in this order and at these widths,
// so a change here needs the same change there. The lengths add up to 146, and with the deletion
// flag a record takes 147 bytes.
const Field kFields[] = {
    {"NUMERODN", 'C', 8}, {"CODMUNNASC", 'C', 7}, {"DTNASC", 'C', 8},
    {"SEXO", 'C', 1},     {"PESO", 'C', 4},       {"RACACOR", 'C', 1},
    {"NOMEMAE", 'C', 40}, {"CODOCUPMAE", 'C', 6}, {"OBSERVA", 'C', 60},
    {"QTDFILVIVO", 'N', 2}, {"APGAR5", 'N', 2},   {"CODESTAB", 'C', 7}};

const char* const kNames[] = {"MARIA", "JOSE", "ANA", "SILVA", "SANTOS",
                              "OLIVEIRA", "SOUZA", "LIMA", "PEREIRA", "COSTA",
                              "RODRIGUES", "ALVES", "FERREIRA", "GOMES"};

// Writes exactly width bytes, cutting longer text, so a value can't shift the fields after it.
void put_padded(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; i++) {
    out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
  }
}

std::string digits(Random& random, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s.push_back(static_cast<char>('0' + random.below(10)));
  return s;
}

}  // namespace

std::vector<uint8_t> dbf_like_table(size_t size, uint32_t seed) {
  Random random(seed);
  const size_t field_count = sizeof kFields / sizeof kFields[0];
  const size_t header_size = 32 + 32 * field_count + 1;
  size_t record_length = 1;
  for (const Field& f : kFields) record_length += f.length;
  // Rounds down to whole records. The header takes 417 bytes and the end byte one, so size 600
  // leaves 182 bytes, room for one record, and the table comes to 565 bytes. The comparison keeps
  // the unsigned subtraction from wrapping for small sizes.
  const size_t records =
      size > header_size + 1 ? (size - header_size - 1) / record_length : 0;

  std::vector<uint8_t> out(32, 0);
  out[0] = 0x03;
  out[1] = 126;  // 2026
  out[2] = 12;
  out[3] = 18;
  for (int i = 0; i < 4; i++) out[4 + i] = static_cast<uint8_t>(records >> (8 * i));
  out[8] = static_cast<uint8_t>(header_size);
  out[9] = static_cast<uint8_t>(header_size >> 8);
  out[10] = static_cast<uint8_t>(record_length);
  out[11] = static_cast<uint8_t>(record_length >> 8);
  for (const Field& f : kFields) {
    uint8_t descriptor[32] = {};
    // Copies the name without its terminator; the zeroed descriptor supplies the padding. Names
    // must stay within 11 bytes, since the type goes into byte 11.
    std::memcpy(descriptor, f.name, std::strlen(f.name));
    descriptor[11] = static_cast<uint8_t>(f.type);
    descriptor[16] = f.length;
    out.insert(out.end(), descriptor, descriptor + 32);
  }
  out.push_back(0x0D);

  for (size_t r = 0; r < records; r++) {
    out.push_back(' ');
    put_padded(out, std::to_string(10000000 + r), 8);
    put_padded(out, "12" + digits(random, 5), 7);
    put_padded(out, "2026" + std::string(random.below(2) ? "01" : "11") + digits(random, 2), 8);
    put_padded(out, random.below(2) ? "1" : "2", 1);
    put_padded(out, std::to_string(2000 + random.below(2500)), 4);
    put_padded(out, std::to_string(1 + random.below(5)), 1);
    // The bound 14 is the number of entries in kNames and must change with it.
    std::string name = std::string(kNames[random.below(14)]) + " " +
                       kNames[random.below(14)] + " " + kNames[random.below(14)];
    put_padded(out, name, 40);
    put_padded(out, random.below(3) ? "999992" : digits(random, 6), 6);
    put_padded(out, random.below(10) == 0 ? "SEM OBSERVACOES" : "", 60);
    put_padded(out, std::string(1, ' ') + static_cast<char>('0' + random.below(4)), 2);
    put_padded(out, std::to_string(7 + random.below(4)), 2);
    put_padded(out, digits(random, 7), 7);
  }
  out.push_back(0x1A);
  return out;
}

std::vector<uint8_t> low_redundancy_text(size_t size, uint32_t seed) {
  Random random(seed);
  static const char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:-'()";
  const uint32_t alphabet_size = sizeof kAlphabet - 1;
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    const uint32_t word = 1 + random.below(9);
    for (uint32_t i = 0; i < word && out.size() < size; i++) {
      out.push_back(static_cast<uint8_t>(kAlphabet[random.below(alphabet_size)]));
    }
    if (out.size() < size) out.push_back(random.below(12) == 0 ? '\n' : ' ');
  }
  return out;
}

std::vector<uint8_t> make_dbc(const std::vector<uint8_t>& dbf, int literal_mode,
                              int dictionary_bits) {
  if (dbf.size() < 10) throw std::invalid_argument("DBF too small");
  const size_t header_size = quarnelo::header_size_field(dbf.data());
  if (header_size > dbf.size()) throw std::invalid_argument("DBF header size");
  std::vector<uint8_t> out(dbf.begin(), dbf.begin() + static_cast<std::ptrdiff_t>(header_size));
  const uint32_t crc = crc32_of(dbf.data(), dbf.size());
  for (uint32_t i = 0; i < quarnelo::DBC_CHECK_VALUE_SIZE; i++) {
    out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  }
  const std::vector<uint8_t> stream =
      implode(dbf.data() + header_size, dbf.size() - header_size, literal_mode,
              dictionary_bits);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // A read of zero bytes means end of file or an error alike, so the error flag decides, and it
  // has to be asked for before fclose.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot create " + path);
  const size_t written =
      bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Buffered bytes may be written out only at fclose, so its result counts as much as that of
  // fwrite.
  const bool closed = std::fclose(f) == 0;
  if (written != bytes.size() || !closed) throw std::runtime_error("cannot write " + path);
}

uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t start) {
  uLong crc = start;
  while (size > 0) {
    // zlib takes the length as a uInt, so larger buffers go through in pieces of at most 2^30
    // bytes, each continuing from the value before. With size 0 the loop doesn't run and start
    // comes back unchanged.
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

std::vector<uint8_t> as_text_mode_download(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> damaged;
  for (const uint8_t byte : bytes) {
    // A 0x0A that already follows a 0x0D gets another one, so 0D 0A becomes 0D 0D 0A.
    if (byte == 0x0A) damaged.push_back(0x0D);
    damaged.push_back(byte);
  }
  return damaged;
}

}  // namespace quarnelo_test
