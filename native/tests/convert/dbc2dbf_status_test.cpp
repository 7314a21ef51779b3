// Every status of the converter, driven through files made in a temporary
// directory, with the state of the output file afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbc2dbf_call.h"
#include "dbf/dbc_layout.h"
#include "dbf_samples.h"
#include "implode_encoder.h"
#include "stream_harness.h"
#include "temp_dir.h"

namespace quarnelo_test {
namespace {

Bytes concat_bytes(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes prefix(const Bytes& bytes, size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

void put_le(Bytes* bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; i++) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A header of h bytes (h >= 12) of arbitrary content that states its size and
// declares `records` records of `record_length` bytes.
Bytes header_declaring(size_t h, uint32_t records, uint32_t record_length, uint32_t seed) {
  Bytes header = low_redundancy_text(h, seed);
  put_le(&header, 4, records, 4);
  put_le(&header, 8, static_cast<uint32_t>(h), 2);
  put_le(&header, 10, record_length, 2);
  return header;
}

Bytes dbc_of(const Bytes& header, uint32_t check, const Bytes& stream) {
  Bytes check_bytes(quarnelo::DBC_CHECK_VALUE_SIZE);
  put_le(&check_bytes, 0, check, 4);
  return concat_bytes({header, check_bytes, stream});
}

// What a table of `header` and `body` converts to when its header declares
// less: the header and the whole blocks of 4096 bytes (the last one shorter)
// that keep the output within h + declared records + 1 + 4096 bytes.
Bytes within_the_limit(const Bytes& header, const Bytes& body, uint64_t declared_body) {
  const uint64_t limit = header.size() + declared_body + 1 + 4096;
  size_t kept = 0;
  while (kept < body.size()) {
    const size_t block = std::min<size_t>(4096, body.size() - kept);
    if (header.size() + kept + block > limit) break;
    kept += block;
  }
  return concat_bytes({header, prefix(body, kept)});
}

enum class Target {
  kFile,              // out.dbf in the temporary directory
  kMissingDirectory,  // a file in a directory that does not exist
  kFullDevice,        // /dev/full: every write fails with "no space"
};

struct After {
  enum Kind { kAbsent, kContents, kDevice } kind;
  Bytes contents;
};
After absent() { return {After::kAbsent, {}}; }
After contents(Bytes bytes) { return {After::kContents, std::move(bytes)}; }
After device() { return {After::kDevice, {}}; }

struct Case {
  std::string name;
  std::optional<Bytes> input;  // none: no input file
  Target target;
  std::optional<Bytes> output_before;  // a file already at the output path
  int status;
  const char* message;
  After output_after;
};

std::vector<Case> status_table() {
  std::vector<Case> cases;
  auto add = [&cases](std::string name, std::optional<Bytes> input, int status,
                      const char* message, After after) {
    cases.push_back({std::move(name), std::move(input), Target::kFile, std::nullopt, status,
                     message, std::move(after)});
  };

  const Bytes table = dbf_like_table(30000, 1);
  const size_t h = quarnelo::header_size_field(table.data());
  const Bytes header = prefix(table, h);
  const Bytes dbc = make_dbc(table, 0, 6);
  const Bytes old_output = {'o', 'l', 'd', ' ', 'd', 'b', 'f'};

  // 1: the input cannot be opened; the output path is not touched.
  add("input missing, no output file", std::nullopt, 1, kCannotOpenInput, absent());
  cases.push_back({"input missing, output file kept", std::nullopt, Target::kFile, old_output,
                   1, kCannotOpenInput, contents(old_output)});

  // 2: the output cannot be opened; the input must be closed all the same.
  cases.push_back({"output in a missing directory", dbc, Target::kMissingDirectory,
                   std::nullopt, 2, kCannotOpenOutput, absent()});

  // 3: no room for the size field at offsets 8 and 9.
  for (size_t n = 0; n <= 9; n++) {
    add("file of " + std::to_string(n) + " bytes", prefix(dbc, n), 3, kFileTooSmall,
        contents({}));
  }
  cases.push_back({"file too small empties an existing output", prefix(dbc, 5), Target::kFile,
                   old_output, 3, kFileTooSmall, contents({})});

  // 4 and 5: the header size itself.
  Bytes zero_size = dbc;
  zero_size[8] = zero_size[9] = 0;
  add("header size 0", zero_size, 4, kInvalidHeaderSize, contents({}));
  add("header one byte short", prefix(dbc, h - 1), 5, kCannotReadHeader, contents({}));
  Bytes huge_size = prefix(dbc, 1000);
  huge_size[8] = huge_size[9] = 0xFF;
  add("header size 65535 in a 1000-byte file", huge_size, 5, kCannotReadHeader, contents({}));

  // 8 with exactly the header: no stream, or a stream refused at once.
  for (size_t extra = 0; extra <= 4; extra++) {
    add("file ends " + std::to_string(extra) + " bytes after the header",
        prefix(dbc, h + extra), 8, kDecompressionFailed, contents(header));
  }
  Bytes ten = low_redundancy_text(10, 2);
  put_le(&ten, 8, 10, 2);
  add("ten-byte file, header size 10", ten, 8, kDecompressionFailed, contents(ten));
  add("stream of only its literal mode byte", prefix(dbc, h + 5), 8, kDecompressionFailed,
      contents(header));
  for (int mode : {2, 0x80, 0xFF}) {
    Bytes bad = dbc;
    bad[h + 4] = static_cast<uint8_t>(mode);
    add("literal mode byte " + std::to_string(mode), bad, 8, kDecompressionFailed,
        contents(header));
  }
  for (int bits : {0, 3, 7, 0xFF}) {
    Bytes bad = dbc;
    bad[h + 5] = static_cast<uint8_t>(bits);
    add("dictionary byte " + std::to_string(bits), bad, 8, kDecompressionFailed,
        contents(header));
  }
  for (const Token first : {match(2, 1), match(3, 1), match(100, 64)}) {
    // Literals after the match make the block long enough for the decoder's
    // fast path to see the match too.
    const std::vector<Token> tokens = concat({first}, literal_run(40, first.length));
    add("first token a match of " + std::to_string(first.length) + " at " +
            std::to_string(first.distance),
        dbc_of(header, 0, encode_tokens(tokens, 0, 6).bytes), 8, kDecompressionFailed,
        contents(header));
  }

  // 8 with the header and every byte decoded before the input ran out. The
  // literal stream spans more than one 16384-byte input block.
  const std::vector<Token> literals = literal_run(20000, 3);
  const TokenStream literal_stream = encode_tokens(literals, 0, 6);
  for (size_t n : {size_t{2}, size_t{3}, size_t{4}, size_t{1000}, size_t{16383}, size_t{16384},
                   size_t{16385}, literal_stream.bytes.size() - 1}) {
    add("literal stream cut after " + std::to_string(n) + " bytes",
        dbc_of(header, 0, prefix(literal_stream.bytes, n)), 8, kDecompressionFailed,
        contents(concat_bytes({header, expand_tokens_within(literals, literal_stream, n)})));
  }
  struct Mixed {
    int literal_mode, dictionary_bits;
    size_t size;
  };
  for (const Mixed m : {Mixed{1, 4, 12000}, Mixed{0, 5, 12000}, Mixed{0, 6, 30000}}) {
    const std::vector<Token> tokens =
        varied_tokens(m.size, m.dictionary_bits, static_cast<uint32_t>(m.size) + 4);
    const TokenStream stream = encode_tokens(tokens, m.literal_mode, m.dictionary_bits);
    const Bytes body = expand_tokens(tokens);
    const Bytes declaring = header_declaring(h, 1, static_cast<uint32_t>(body.size()), 5);
    const size_t middle = (stream.token_end_bits[tokens.size() / 2] + 7) / 8;
    const size_t size = stream.bytes.size();
    for (size_t n : {middle - 1, middle, size / 3, size - 1}) {
      add("mixed stream cut after " + std::to_string(n) + " of " + std::to_string(size) +
              " bytes",
          dbc_of(declaring, 0, prefix(stream.bytes, n)), 8, kDecompressionFailed,
          contents(concat_bytes({declaring, expand_tokens_within(tokens, stream, n)})));
    }
    add("mixed stream of " + std::to_string(size) + " bytes, complete",
        dbc_of(declaring, 0, stream.bytes), 0, kSuccess, contents(concat_bytes({declaring, body})));
  }

  // 0: whole conversions in every literal mode and dictionary size.
  for (int mode : {0, 1}) {
    for (int bits : {4, 5, 6}) {
      add("table, literal mode " + std::to_string(mode) + ", dictionary " +
              std::to_string(bits),
          make_dbc(table, mode, bits), 0, kSuccess, contents(table));
    }
  }
  const Bytes big_table = dbf_like_table(400000, 6);
  add("400000-byte table", make_dbc(big_table, 0, 6), 0, kSuccess, contents(big_table));
  const Bytes text_table =
      concat_bytes({header_declaring(h, 3, 20000, 7), low_redundancy_text(60000, 7)});
  add("little-redundant records, literal mode 1", make_dbc(text_table, 1, 6), 0, kSuccess,
      contents(text_table));

  // Header size 1: the byte at offset 0 is the header, offsets 1 to 4 the
  // check value, and the stream starts at offset 5, so the size field
  // (offsets 8 and 9) is stream bytes 3 and 4. Literals 0x80, 0x00 and 0x40
  // in literal mode 0 make those bytes 0x01 and 0x00. A header this short
  // declares no records, so the decoded size is not checked.
  {
    std::vector<Token> tokens;
    for (uint8_t byte : Bytes{0x80, 0x00, 0x40, 'o', 'n', 'e', ' ', 'b'}) {
      tokens.push_back(literal(byte));
    }
    tokens.push_back(match(12, 5));
    const Bytes one = dbc_of({0x03}, 0, encode_tokens(tokens, 0, 6).bytes);
    if (quarnelo::header_size_field(one.data()) != 1) {
      throw std::logic_error("header size 1 not made");
    }
    add("header size 1", one, 0, kSuccess, contents(concat_bytes({{0x03}, expand_tokens(tokens)})));
  }
  const Bytes widest = concat_bytes({header_declaring(65535, 1, 5000, 8), prefix(table, 5000)});
  add("header size 65535", make_dbc(widest, 0, 4), 0, kSuccess, contents(widest));

  // 0 regardless of what follows the end code or what the check value holds.
  for (const Bytes& tail : {Bytes{0x00}, Bytes{0xFF}, low_redundancy_text(20000, 9),
                            make_dbc(table, 1, 5)}) {
    add("end code followed by " + std::to_string(tail.size()) + " bytes",
        concat_bytes({dbc, tail}), 0, kSuccess, contents(table));
  }
  for (uint32_t check : {0u, 0xFFFFFFFFu, 0x5A3C96E1u}) {
    Bytes other = dbc;
    put_le(&other, h, check, 4);
    add("check value " + std::to_string(check), other, 0, kSuccess, contents(table));
  }

  // The decoded size against the one the header declares (records times
  // record length after the header, from a header of at least 12 bytes): up
  // to 4097 bytes more are taken; past that the output stops at the last
  // whole block within the limit (10); less is 11, after the whole output.
  const std::vector<Token> nothing;
  for (int mode : {0, 1}) {
    for (size_t tail : {0, 100}) {
      const Bytes stream = concat_bytes({encode_tokens(nothing, mode, 4 + 2 * mode).bytes,
                                         Bytes(tail, 0x5A)});
      const std::string suffix =
          ", literal mode " + std::to_string(mode) + ", " + std::to_string(tail) + " bytes after it";
      add("first token the end code, no records declared" + suffix,
          dbc_of(header_declaring(h, 0, 517, 10), 1234, stream), 0, kSuccess,
          contents(header_declaring(h, 0, 517, 10)));
      add("first token the end code, records declared" + suffix, dbc_of(header, 1234, stream),
          11, kShorterThanDeclared, contents(header));
    }
  }
  struct Declared {
    const char* name;
    uint32_t records, record_length;
    size_t body;  // bytes the stream decodes to
    int status;
    const char* message;
  };
  const Declared sizes[] = {
      {"exactly the declared records", 10, 300, 3000, 0, kSuccess},
      {"the records and one end byte", 10, 300, 3001, 0, kSuccess},
      {"4097 bytes past the records", 10, 300, 3000 + 4097, 0, kSuccess},
      {"4098 bytes past the records", 10, 300, 3000 + 4098, 10, kLongerThanDeclared},
      {"a 2518-byte table that decodes to 400000 bytes", 1, 2518 - 300, 400000, 10,
       kLongerThanDeclared},
      {"no records declared, 5000 bytes", 0, 300, 5000, 10, kLongerThanDeclared},
      {"one byte short of the records", 10, 300, 2999, 11, kShorterThanDeclared},
      {"records of 65535 bytes, 2^32 - 1 of them", 0xFFFFFFFFu, 65535, 9000, 11,
       kShorterThanDeclared},
  };
  for (const Declared& d : sizes) {
    const Bytes declaring = header_declaring(300, d.records, d.record_length, 11);
    const Bytes body = low_redundancy_text(d.body, 12);
    const Bytes expected = d.status == 10
        ? within_the_limit(declaring, body, uint64_t{d.records} * d.record_length)
        : concat_bytes({declaring, body});
    add(d.name, make_dbc(concat_bytes({declaring, body}), 1, 6), d.status, d.message,
        contents(expected));
  }
  // A header of 11 bytes does not hold the record length: nothing is checked.
  {
    Bytes eleven = header_declaring(12, 1, 1, 13);
    eleven.pop_back();
    put_le(&eleven, 8, 11, 2);
    const Bytes dbf = concat_bytes({eleven, low_redundancy_text(9000, 14)});
    add("header size 11, 9000 bytes of records", make_dbc(dbf, 0, 5), 0, kSuccess,
        contents(dbf));
  }

  // /dev/full takes writes into the stream's buffer and fails once the
  // buffer is written out. Output that fits in the buffer fails only at the
  // flush after decompression, a larger one inside it: both 9. The buffer
  // holds any header, so its write fails only later too.
  auto on_full_device = [&cases](std::string name, Bytes input, int status, const char* message) {
    cases.push_back({std::move(name), std::move(input), Target::kFullDevice, std::nullopt,
                     status, message, device()});
  };
  on_full_device("small output on /dev/full", make_dbc(dbf_like_table(300, 2), 0, 6), 9,
                 kCannotWriteOutput);
  on_full_device("large output on /dev/full", make_dbc(dbf_like_table(4 << 20, 3), 0, 6), 9,
                 kCannotWriteOutput);
  on_full_device("65535-byte header on /dev/full", make_dbc(widest, 0, 4), 9,
                 kCannotWriteOutput);
  return cases;
}

TEST(Dbc2dbfStatus, Table) {
  for (const Case& c : status_table()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = dir.file("in.dbc");
    if (c.input) put_file(input, *c.input);
    std::string output;
    switch (c.target) {
      case Target::kFile: output = dir.file("out.dbf"); break;
      case Target::kMissingDirectory: output = dir.file("missing/out.dbf"); break;
      case Target::kFullDevice: output = "/dev/full"; break;
    }
    if (c.target == Target::kFullDevice && !exists(output)) continue;
    if (c.output_before) put_file(output, *c.output_before);

    const Outcome outcome = convert(input, output);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.message, c.message);

    switch (c.output_after.kind) {
      case After::kAbsent:
        EXPECT_FALSE(exists(output));
        break;
      case After::kContents:
        ASSERT_TRUE(exists(output));
        EXPECT_EQ(difference(read_file(output), c.output_after.contents), "");
        break;
      case After::kDevice:
        break;
    }
    if (c.input) {
      EXPECT_EQ(difference(read_file(input), *c.input), "") << "input changed";
    }
  }
}

}  // namespace
}  // namespace quarnelo_test
