// Writes the seed corpus of the fuzz targets:
//   fuzz_make_seeds <corpus folder> <folder of the real .dbc files>
// into <corpus folder>/{blast,dbc2dbf,round_trip,compress_round_trip}/,
// which must exist. The streams come from the test encoder: both literal
// modes, every dictionary size, matches that reach across the window, the end
// code first, bad headers, bad distances, cut streams and bytes after the end
// code. The encoder's seeds are data: tables, text, runs, repeats at the
// longest distance.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/dbc_layout.h"
#include "dbf_samples.h"
#include "implode_encoder.h"

using quarnelo_test::ImplodeWriter;
using Bytes = std::vector<uint8_t>;

namespace {

std::string corpus;

// Input layout of blast_fuzzer: block size code, leftover and sink modes,
// refused block, then the stream.
void blast_seed(const std::string& name, uint8_t block, uint8_t modes,
                uint8_t refused, const Bytes& stream) {
  Bytes bytes(3 + stream.size());
  bytes[0] = block;
  bytes[1] = modes;
  bytes[2] = refused;
  std::copy(stream.begin(), stream.end(), bytes.begin() + 3);
  quarnelo_test::write_file(corpus + "/blast/" + name, bytes);
}

// Input layout of round_trip_fuzzer: the choice byte, then the data.
void round_trip_seed(const std::string& name, uint8_t choice, const Bytes& data) {
  Bytes bytes(1 + data.size());
  bytes[0] = choice;
  std::copy(data.begin(), data.end(), bytes.begin() + 1);
  quarnelo_test::write_file(corpus + "/round_trip/" + name, bytes);
}

void dbc_seed(const std::string& name, const Bytes& bytes) {
  quarnelo_test::write_file(corpus + "/dbc2dbf/" + name, bytes);
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes pattern(size_t size, uint32_t step, uint32_t modulus) {
  Bytes out(size);
  for (size_t i = 0; i < size; i++) out[i] = static_cast<uint8_t>(i * step % modulus);
  return out;
}

// A small DBF file: a 32-byte header (header size 33 in bytes 8 and 9, the
// 0x0D end of the field list) and the given record bytes.
Bytes small_dbf(const Bytes& records) {
  Bytes dbf(33, 0);
  dbf[0] = 0x03;
  dbf[8] = 33;
  dbf[32] = 0x0D;
  return concat(dbf, records);
}

Bytes header_with_size(size_t file_size, uint16_t header_size) {
  Bytes bytes(file_size, 0x20);
  if (file_size > 9) {
    bytes[8] = static_cast<uint8_t>(header_size);
    bytes[9] = static_cast<uint8_t>(header_size >> 8);
  }
  return bytes;
}

// Stream part of a real .dbc file: what follows the header and check value.
Bytes stream_of(const Bytes& dbc) {
  quarnelo::DbcParts parts{};
  if (!quarnelo::split_dbc(dbc.data(), dbc.size(), &parts)) {
    throw std::runtime_error("a real file too short for its header");
  }
  return Bytes(parts.stream, parts.stream + parts.stream_size);
}

void write_blast_seeds(const Bytes& leivac, const Bytes& ltanse) {
  const char* const modes[] = {"mode0", "mode1"};
  // Block codes: 0 whole, 1, 7 bytes, 245 is 1023, 249 is 4096, 253 is 16384.
  const uint8_t blocks[6] = {0, 1, 7, 245, 249, 253};
  int n = 0;
  for (int literal_mode = 0; literal_mode <= 1; literal_mode++) {
    for (int bits = 4; bits <= 6; bits++, n++) {
      const Bytes table = quarnelo_test::dbf_like_table(6000, static_cast<uint32_t>(n));
      const std::string name = std::string("table-") + modes[literal_mode] +
                               "-dict" + std::to_string(bits);
      // Leftover modes 0 to 7 and, for some, a sink that refuses block 1.
      blast_seed(name, blocks[n], static_cast<uint8_t>(n | (n % 3 == 1 ? 1 << 3 : 0)),
                 1, quarnelo_test::implode(table, literal_mode, bits));
    }
  }
  blast_seed("text-mode1-dict4-first-block-at-hand", 240, 5, 0,
             quarnelo_test::implode(quarnelo_test::low_redundancy_text(5000, 7), 1, 4));
  blast_seed("text-mode0-dict5-null-sink", 0, 2 << 3, 0,
             quarnelo_test::implode(quarnelo_test::low_redundancy_text(3000, 8), 0, 5));

  {
    // Matches across the window boundary, and the farthest distance once
    // the first window has been handed over.
    ImplodeWriter w(0, 6);
    for (uint8_t b : pattern(4000, 7, 251)) w.literal(b);
    w.match(518, 4000);
    w.match(300, 4096);
    w.match(2, 256);
    w.match(518, 1);
    w.end();
    blast_seed("matches-across-window-dict6", 0, 4, 0, w.bytes());
    blast_seed("matches-across-window-dict6-refuse-last", 249, 4, 2, w.bytes());
  }
  {
    // A match that ends exactly at the end of the window, with input to spare
    // after it, then a literal and a match on the first bytes of a new window.
    ImplodeWriter w(0, 5);
    for (uint8_t b : pattern(4096 - 518, 5, 253)) w.literal(b);
    w.match(518, 1);
    w.literal('x');
    w.match(518, 2048);
    for (uint8_t b : pattern(64, 3, 256)) w.literal(b);
    w.end();
    blast_seed("match-ends-at-window-end", 0, 4, 0, w.bytes());
  }
  {
    // Short matches after the first hand-over, each followed by one that
    // copies from just after the fill point, where a block copy writes past
    // the end of its match.
    ImplodeWriter w(0, 6);
    for (uint8_t b : pattern(4096 + 300, 11, 241)) w.literal(b);
    for (uint32_t i = 0; i < 40; i++) {
      w.match(2 + i % 9, 50 + i);
      w.match(20 + i, 4096 - i % 5);
      w.literal(static_cast<uint8_t>(i));
    }
    w.match(300, 4090);
    w.end();
    blast_seed("matches-just-after-the-fill-point", 0, 4, 0, w.bytes());
    blast_seed("matches-just-after-the-fill-point-blocks", 97, 4, 0, w.bytes());
  }
  {
    // The farthest distance of 4 dictionary bits, repeated past two windows.
    ImplodeWriter w(1, 4);
    for (uint8_t b : pattern(1024, 13, 256)) w.literal(b);
    for (int i = 0; i < 16; i++) w.match(518, 1024);
    w.end();
    blast_seed("far-matches-dict4-mode1", 3, 7, 0, w.bytes());
  }
  {
    ImplodeWriter w(0, 6);
    w.end();
    blast_seed("end-code-first-mode0", 0, 0, 0, w.bytes());
    ImplodeWriter v(1, 4);
    v.end();
    blast_seed("end-code-first-mode1", 1, 1, 0, v.bytes());
  }
  blast_seed("bad-literal-mode", 0, 4, 0, {2, 6, 0xFF, 0xFF});
  blast_seed("bad-literal-mode-255", 0, 4, 0, {255, 4});
  blast_seed("bad-dictionary-3", 0, 4, 0, {0, 3, 0xFF});
  blast_seed("bad-dictionary-7", 1, 4, 0, {1, 7});
  blast_seed("header-cut", 0, 4, 0, {0});
  blast_seed("empty-stream", 0, 4, 0, {});
  {
    ImplodeWriter w(0, 4);
    w.literal('a');
    w.match(3, 2);
    w.end();
    blast_seed("distance-before-first-byte", 0, 4, 0, w.bytes());
    ImplodeWriter v(1, 5);
    v.match(2, 1);
    v.end();
    blast_seed("match-as-first-token", 1, 4, 0, v.bytes());
  }
  {
    Bytes stream = quarnelo_test::implode(pattern(2000, 3, 97), 0, 5);
    stream.resize(stream.size() - 2);
    blast_seed("cut-before-end-code", 2, 4, 0, stream);
    Bytes trailing = quarnelo_test::implode(pattern(500, 5, 11), 1, 6);
    blast_seed("bytes-after-end-code", 0, 4, 0, concat(trailing, {'T', 'A', 'I', 'L'}));
    blast_seed("bytes-after-end-code-blocks", 5, 3, 0, concat(trailing, {'T', 'A', 'I', 'L'}));
    // Enough bytes after the end code that it is read with input to spare.
    blast_seed("end-code-with-input-to-spare", 0, 4, 0, concat(trailing, Bytes(16, 0xEE)));
  }
  {
    // Literals only, the first full window refused.
    ImplodeWriter w(0, 6);
    for (uint8_t b : pattern(4200, 9, 256)) w.literal(b);
    w.end();
    blast_seed("literals-first-window-refused", 0, 1 << 3 | 4, 0, w.bytes());
  }
  blast_seed("real-LEIVAC15-stream", 0, 4, 0, stream_of(leivac));
  blast_seed("real-LTANSE16-stream", 200, 5, 0, stream_of(ltanse));
}

void write_dbc2dbf_seeds(const Bytes& leivac, const Bytes& ltanse) {
  dbc_seed("real-LEIVAC15.dbc", leivac);
  dbc_seed("real-LTANSE16.dbc", ltanse);
  dbc_seed("table-mode0-dict6.dbc",
           quarnelo_test::make_dbc(quarnelo_test::dbf_like_table(5000, 1), 0, 6));
  dbc_seed("table-mode1-dict4.dbc",
           quarnelo_test::make_dbc(quarnelo_test::dbf_like_table(3000, 2), 1, 4));
  dbc_seed("table-mode0-dict5.dbc",
           quarnelo_test::make_dbc(quarnelo_test::dbf_like_table(2000, 3), 0, 5));
  dbc_seed("empty.dbc", {});
  dbc_seed("5-bytes.dbc", header_with_size(5, 0));
  dbc_seed("9-bytes.dbc", header_with_size(9, 0));
  dbc_seed("header-size-0.dbc", header_with_size(40, 0));
  dbc_seed("header-size-1.dbc", header_with_size(16, 1));
  dbc_seed("header-size-65535.dbc", header_with_size(64, 65535));
  dbc_seed("header-beyond-file.dbc", header_with_size(32, 33));
  dbc_seed("ends-in-check-value.dbc", header_with_size(35, 33));

  const Bytes dbc = quarnelo_test::make_dbc(small_dbf(pattern(700, 11, 200)), 0, 6);
  Bytes cut(dbc.begin(), dbc.end() - 2);
  dbc_seed("stream-cut.dbc", cut);
  Bytes bad_mode = dbc;
  bad_mode[33 + 4] = 3;
  dbc_seed("bad-literal-mode.dbc", bad_mode);
  Bytes bad_dictionary = dbc;
  bad_dictionary[33 + 5] = 9;
  dbc_seed("bad-dictionary.dbc", bad_dictionary);
  dbc_seed("bytes-after-end-code.dbc", concat(dbc, {0x1A, 0x1A, 0x00}));

  // Tables that decode to more than their header declares (no records, and
  // 6000 bytes) and to less (100 records of 10 bytes, and 700 bytes).
  dbc_seed("longer-than-declared.dbc",
           quarnelo_test::make_dbc(small_dbf(pattern(6000, 7, 251)), 1, 5));
  Bytes declares_more = small_dbf(pattern(700, 11, 200));
  declares_more[4] = 100;
  declares_more[10] = 10;
  dbc_seed("shorter-than-declared.dbc", quarnelo_test::make_dbc(declares_more, 0, 4));
}

void write_round_trip_seeds() {
  // Choice byte: bit 0 literal mode, (byte / 2) % 3 dictionary bits - 4,
  // byte / 6 the block size (0: whole).
  round_trip_seed("empty-mode0-dict4", 0, {});
  round_trip_seed("run-mode1-dict4", 1, Bytes(5000, 'A'));
  round_trip_seed("table-mode0-dict5", 2, quarnelo_test::dbf_like_table(5000, 4));
  round_trip_seed("table-mode1-dict5-blocks-of-7", 6 * 7 + 3,
                  quarnelo_test::dbf_like_table(4500, 5));
  round_trip_seed("text-mode0-dict6", 4, quarnelo_test::low_redundancy_text(3000, 6));
  round_trip_seed("text-mode1-dict6-blocks-of-1", 6 + 5,
                  quarnelo_test::low_redundancy_text(2000, 9));
  round_trip_seed("all-bytes-mode1-dict6", 5, pattern(5120, 1, 256));
  round_trip_seed("period-3-mode0-dict4-blocks-of-42", 6 * 42 + 0, pattern(6000, 1, 3));
  round_trip_seed("period-1000-mode1-dict4", 1, pattern(9000, 1, 1000));
  round_trip_seed("period-4096-mode0-dict6", 4, concat(pattern(4096, 37, 241), pattern(4096, 37, 241)));
}

// Input layout of compress_round_trip_fuzzer: the choice byte, then the data.
void compress_seed(const std::string& name, uint8_t choice, const Bytes& data) {
  Bytes bytes(1 + data.size());
  bytes[0] = choice;
  std::copy(data.begin(), data.end(), bytes.begin() + 1);
  quarnelo_test::write_file(corpus + "/compress_round_trip/" + name, bytes);
}

void write_compress_round_trip_seeds() {
  // Choice byte: bit 0 literal mode, (byte / 2) % 3 dictionary bits - 4,
  // (byte / 6) % 2 the level, byte / 12 the block size (0: whole).
  compress_seed("empty-mode0-dict4", 0, {});
  compress_seed("one-byte-mode1-dict6-best", 6 + 5, {0x1A});
  compress_seed("table-mode0-dict6", 4, quarnelo_test::dbf_like_table(6000, 4));
  compress_seed("table-mode0-dict6-best-blocks-of-5", 12 * 5 + 6 + 4,
                quarnelo_test::dbf_like_table(7000, 5));
  compress_seed("text-mode1-dict5-blocks-of-1", 12 + 3, quarnelo_test::low_redundancy_text(3000, 6));
  compress_seed("text-mode0-dict4-best", 6 + 0, quarnelo_test::low_redundancy_text(2500, 7));
  compress_seed("run-mode0-dict6-blocks-of-13", 12 * 13 + 4, Bytes(3000, ' '));
  compress_seed("period-1024-mode1-dict4", 1, concat(pattern(1024, 37, 241), pattern(1100, 37, 241)));
  compress_seed("period-4096-mode0-dict6-best", 6 + 4,
                concat(pattern(4096, 37, 251), pattern(4200, 37, 251)));
  compress_seed("all-bytes-mode1-dict5-best-blocks-of-2", 12 * 2 + 6 + 3, pattern(2048, 1, 256));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <corpus folder> <folder of the real .dbc files>\n", argv[0]);
    return 2;
  }
  corpus = argv[1];
  const std::string real = argv[2];
  try {
    const Bytes leivac = quarnelo_test::read_file(real + "/LEIVAC15.dbc");
    const Bytes ltanse = quarnelo_test::read_file(real + "/LTANSE16.dbc");
    write_blast_seeds(leivac, ltanse);
    write_dbc2dbf_seeds(leivac, ltanse);
    write_round_trip_seeds();
    write_compress_round_trip_seeds();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
