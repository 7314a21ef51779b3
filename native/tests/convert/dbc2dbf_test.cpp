// The .dbc to .dbf converter, driven through files made in a temporary
// directory: every row of the status table with the state of the output file
// afterwards, the output path naming the input itself, and the real files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convert/dbc2dbf.h"
#include "dbf_samples.h"
#include "implode_encoder.h"
#include "temp_dir.h"

namespace quarnelo_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The converter's fixed texts, as its status table states them.
const char* const kSuccess = "";
const char* const kCannotOpenInput = "cannot open input .dbc file";
const char* const kCannotOpenOutput = "cannot open output .dbf file";
const char* const kCannotSeekHeaderSize =
    "failed to seek to header offset in .dbc file";
const char* const kFileTooSmall =
    "failed to read header size from .dbc file (file too small)";
const char* const kInvalidHeaderSize = "invalid DBF header size in .dbc file";
const char* const kCannotReadHeader = "failed to read DBF header from .dbc file";
const char* const kCannotWriteHeader =
    "failed to write DBF header to output file";
const char* const kDecompressionFailed = "blast decompression failed";
const char* const kCannotFinishOutput = "failed to write .dbf output file";

// ---------------------------------------------------------------------------
// Calling the converter

int open_fd_count() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') count++;
  }
  closedir(dir);
  return count;
}

// Fills the stack below the caller with a pattern that changes from call to
// call, so that the decoder's window (in blast's stack frame) never starts out
// holding the bytes that an earlier conversion left there: a read of window
// bytes not yet written in this conversion then shows in the output.
__attribute__((noinline)) void scribble_stack() {
  static uint8_t round = 0;
  volatile uint8_t area[64 * 1024];
  round = static_cast<uint8_t>(round + 0x3B);
  for (size_t i = 0; i < sizeof area; i++) {
    area[i] = static_cast<uint8_t>(round ^ (i * 7));
  }
}

struct Outcome {
  int status;
  std::string message;
};

// Calls dbc2dbf the way the host does, with two-element vectors whose second
// elements must stay untouched, and slots that start out holding garbage so
// that a path which forgets to set one shows up. Also checks that no stream is
// left open (unless another thread may open files meanwhile) and that the
// path strings are only read.
Outcome convert(const std::string& input_path, const std::string& output_path,
                bool count_fds = true) {
  static char kGarbage[] = "garbage left in the message slot";
  static char kSentinel[] = "element 1";
  std::string input = input_path;
  std::string output = output_path;
  char* input_vector[2] = {&input[0], kSentinel};
  char* output_vector[2] = {&output[0], kSentinel};
  int status_vector[2] = {-559038737, 31337};
  char* message_vector[2] = {kGarbage, kSentinel};

  const int fds_before = open_fd_count();
  scribble_stack();
  dbc2dbf(input_vector, output_vector, status_vector, message_vector);
  if (count_fds) {
    EXPECT_EQ(open_fd_count(), fds_before) << "a stream was left open";
  }

  EXPECT_EQ(input, input_path);
  EXPECT_EQ(output, output_path);
  EXPECT_EQ(status_vector[1], 31337);
  EXPECT_EQ(message_vector[1], kSentinel);
  EXPECT_NE(message_vector[0], kGarbage) << "message slot not written";
  EXPECT_NE(message_vector[0], nullptr);
  return {status_vector[0],
          message_vector[0] != nullptr ? message_vector[0] : "<null message>"};
}

// write_file, also for no bytes (write_file would hand fwrite a null pointer).
void put_file(const std::string& path, const Bytes& bytes) {
  if (!bytes.empty()) {
    write_file(path, bytes);
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fclose(f) != 0) {
    throw std::runtime_error("cannot create " + path);
  }
}

// Empty when equal; otherwise the sizes and the first offset that differs, which
// says more about a large file than a dump of both.
std::string difference(const Bytes& actual, const Bytes& expected) {
  if (actual == expected) return "";
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) i++;
  return std::to_string(actual.size()) + " bytes where " +
         std::to_string(expected.size()) + " were expected, first difference at " +
         std::to_string(i);
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// ---------------------------------------------------------------------------
// Building .dbc files

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes prefix(const Bytes& bytes, size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

size_t header_size_of(const Bytes& file) { return file[8] | file[9] << 8; }

// A header of h bytes (h >= 10) of arbitrary content that states its size.
Bytes header_of_size(size_t h, uint32_t seed) {
  Bytes header = low_redundancy_text(h, seed);
  header[8] = static_cast<uint8_t>(h);
  header[9] = static_cast<uint8_t>(h >> 8);
  return header;
}

Bytes dbc_of(const Bytes& header, uint32_t check, const Bytes& stream) {
  return concat({header, le32(check), stream});
}

// A stream stated token by token, beside the bytes that the tokens stand for
// (computed here, not by the decoder) and the bit at which each token ends, so
// that the output of any cut of the stream is known.
class Script {
 public:
  Script(int literal_mode, int dictionary_bits)
      : writer_(literal_mode, dictionary_bits) {}

  void literal(uint8_t byte) {
    writer_.literal(byte);
    decoded_.push_back(byte);
    mark();
  }
  void match(uint32_t length, uint32_t distance) {
    writer_.match(length, distance);
    for (uint32_t i = 0; i < length; i++) {
      decoded_.push_back(decoded_[decoded_.size() - distance]);
    }
    mark();
  }

  // The stream with its end code.
  Bytes stream() const {
    ImplodeWriter finished = writer_;
    finished.end();
    return finished.bytes();
  }
  const Bytes& decoded() const { return decoded_; }
  size_t token_count() const { return marks_.size(); }
  // Bytes of stream needed to hold every bit of token i.
  size_t bytes_through_token(size_t i) const {
    return static_cast<size_t>((marks_[i].end_bit + 7) / 8);
  }
  // What the tokens that lie wholly within the first n stream bytes decode to:
  // the output of a stream cut after n bytes.
  Bytes decoded_within(size_t n) const {
    size_t size = 0;
    for (const Mark& m : marks_) {
      if (m.end_bit > 8 * static_cast<uint64_t>(n)) break;
      size = m.decoded_size;
    }
    return prefix(decoded_, size);
  }

 private:
  struct Mark {
    uint64_t end_bit;
    size_t decoded_size;
  };
  void mark() { marks_.push_back({writer_.bits().bit_count(), decoded_.size()}); }

  ImplodeWriter writer_;
  Bytes decoded_;
  std::vector<Mark> marks_;
};

Script literal_script(size_t count, uint32_t seed) {
  Script script(0, 6);
  for (uint8_t byte : low_redundancy_text(count, seed)) script.literal(byte);
  return script;
}

// Runs of literals and matches of every length class, with distances up to the
// dictionary's reach, so that matches cross the 4096-byte window handovers.
Script mixed_script(int literal_mode, int dictionary_bits, size_t min_size,
                    uint32_t seed) {
  Script script(literal_mode, dictionary_bits);
  const Bytes text = low_redundancy_text(min_size, seed);
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  size_t t = 0;
  while (script.decoded().size() < min_size) {
    for (uint32_t i = 1 + next(40); i > 0; i--) script.literal(text[t++ % text.size()]);
    const size_t have = script.decoded().size();
    const uint32_t length = next(4) == 0 ? 2 : 3 + next(516);
    const size_t reach = length == 2 ? 256 : size_t{64} << dictionary_bits;
    const uint32_t distance =
        1 + next(static_cast<uint32_t>(std::min(have, reach)));
    script.match(length, distance);
  }
  return script;
}

// ---------------------------------------------------------------------------
// The table over the status table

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
    cases.push_back({std::move(name), std::move(input), Target::kFile,
                     std::nullopt, status, message, std::move(after)});
  };

  const Bytes table = dbf_like_table(30000, 1);
  const size_t h = header_size_of(table);
  const Bytes header = prefix(table, h);
  const Bytes dbc = make_dbc(table, 0, 6);
  const Bytes old_output = {'o', 'l', 'd', ' ', 'd', 'b', 'f'};

  // 1: the input cannot be opened; the output path is not touched.
  add("input missing, no output file", std::nullopt, 1, kCannotOpenInput, absent());
  cases.push_back({"input missing, output file kept", std::nullopt, Target::kFile,
                   old_output, 1, kCannotOpenInput, contents(old_output)});

  // 2: the output cannot be opened; the input must be closed all the same.
  cases.push_back({"output in a missing directory", dbc, Target::kMissingDirectory,
                   std::nullopt, 2, kCannotOpenOutput, absent()});

  // 3: no room for the size field at offsets 8 and 9.
  for (size_t n = 0; n <= 9; n++) {
    add("file of " + std::to_string(n) + " bytes", prefix(dbc, n), 3,
        kFileTooSmall, contents({}));
  }
  cases.push_back({"file too small empties an existing output", prefix(dbc, 5),
                   Target::kFile, old_output, 3, kFileTooSmall, contents({})});

  // 4 and 5: the header size itself.
  Bytes zero_size = dbc;
  zero_size[8] = zero_size[9] = 0;
  add("header size 0", zero_size, 4, kInvalidHeaderSize, contents({}));
  add("header one byte short", prefix(dbc, h - 1), 5, kCannotReadHeader,
      contents({}));
  Bytes huge_size = prefix(dbc, 1000);
  huge_size[8] = huge_size[9] = 0xFF;
  add("header size 65535 in a 1000-byte file", huge_size, 5, kCannotReadHeader,
      contents({}));

  // 8 with exactly the header: no stream, or a stream refused at once.
  for (size_t extra = 0; extra <= 4; extra++) {
    add("file ends " + std::to_string(extra) + " bytes after the header",
        prefix(dbc, h + extra), 8, kDecompressionFailed, contents(header));
  }
  const Bytes ten = header_of_size(10, 2);
  add("ten-byte file, header size 10", ten, 8, kDecompressionFailed,
      contents(ten));
  add("stream of only its literal mode byte", prefix(dbc, h + 5), 8,
      kDecompressionFailed, contents(header));
  for (int mode : {2, 0x80, 0xFF}) {
    Bytes bad = dbc;
    bad[h + 4] = static_cast<uint8_t>(mode);
    add("literal mode byte " + std::to_string(mode), bad, 8,
        kDecompressionFailed, contents(header));
  }
  for (int bits : {0, 3, 7, 0xFF}) {
    Bytes bad = dbc;
    bad[h + 5] = static_cast<uint8_t>(bits);
    add("dictionary byte " + std::to_string(bits), bad, 8, kDecompressionFailed,
        contents(header));
  }
  struct FirstMatch {
    uint32_t length, distance;
  };
  for (const FirstMatch m : {FirstMatch{2, 1}, FirstMatch{3, 1}, FirstMatch{100, 64}}) {
    // Literals after the match make the block long enough for the decoder's
    // fast path to see the match too.
    ImplodeWriter writer(0, 6);
    writer.match(m.length, m.distance);
    for (uint8_t byte : low_redundancy_text(40, m.length)) writer.literal(byte);
    writer.end();
    add("first token a match of " + std::to_string(m.length) + " at " +
            std::to_string(m.distance),
        dbc_of(header, 0, writer.bytes()), 8, kDecompressionFailed,
        contents(header));
  }

  // 8 with the header and every byte decoded before the input ran out. The
  // literal stream spans more than one 16384-byte input block.
  const Script literals = literal_script(20000, 3);
  const Bytes literal_stream = literals.stream();
  for (size_t n : {size_t{2}, size_t{3}, size_t{4}, size_t{1000}, size_t{16383},
                   size_t{16384}, size_t{16385}, literal_stream.size() - 1}) {
    add("literal stream cut after " + std::to_string(n) + " bytes",
        dbc_of(header, 0, prefix(literal_stream, n)), 8, kDecompressionFailed,
        contents(concat({header, literals.decoded_within(n)})));
  }
  for (const Script& script : {mixed_script(1, 4, 12000, 4), mixed_script(0, 5, 12000, 5),
                                mixed_script(0, 6, 30000, 6)}) {
    const Bytes stream = script.stream();
    const size_t middle = script.bytes_through_token(script.token_count() / 2);
    for (size_t n : {middle - 1, middle, stream.size() / 3, stream.size() - 1}) {
      add("mixed stream cut after " + std::to_string(n) + " of " +
              std::to_string(stream.size()) + " bytes",
          dbc_of(header, 0, prefix(stream, n)), 8, kDecompressionFailed,
          contents(concat({header, script.decoded_within(n)})));
    }
    add("mixed stream of " + std::to_string(stream.size()) + " bytes, complete",
        dbc_of(header, 0, stream), 0, kSuccess,
        contents(concat({header, script.decoded()})));
  }

  // 0: whole conversions in every literal mode and dictionary size.
  const Bytes big_table = dbf_like_table(400000, 6);
  for (int mode : {0, 1}) {
    for (int bits : {4, 5, 6}) {
      add("table, literal mode " + std::to_string(mode) + ", dictionary " +
              std::to_string(bits),
          make_dbc(table, mode, bits), 0, kSuccess, contents(table));
    }
  }
  add("400000-byte table", make_dbc(big_table, 0, 6), 0, kSuccess,
      contents(big_table));
  const Bytes text_table = concat({header, low_redundancy_text(60000, 7)});
  add("little-redundant records, literal mode 1", make_dbc(text_table, 1, 6), 0,
      kSuccess, contents(text_table));

  // Header size 1: the byte at offset 0 is the header, offsets 1 to 4 the check
  // value, and the stream starts at offset 5, so the size field (offsets 8 and
  // 9) is stream bytes 3 and 4. Literals 0x80, 0x00 and 0x40 in literal mode 0
  // make those bytes 0x01 and 0x00.
  {
    Script script(0, 6);
    for (uint8_t byte : Bytes{0x80, 0x00, 0x40, 'o', 'n', 'e', ' ', 'b'}) {
      script.literal(byte);
    }
    script.match(12, 5);
    const Bytes stream = script.stream();
    const Bytes one = dbc_of({0x03}, 0, stream);
    if (header_size_of(one) != 1) throw std::logic_error("header size 1 not made");
    add("header size 1", one, 0, kSuccess,
        contents(concat({{0x03}, script.decoded()})));
  }
  const Bytes widest = concat({header_of_size(65535, 8), prefix(table, 5000)});
  add("header size 65535", make_dbc(widest, 0, 4), 0, kSuccess, contents(widest));

  // 0 regardless of what follows the end code or what the check value holds.
  for (const Bytes& tail : {Bytes{0x00}, Bytes{0xFF}, low_redundancy_text(20000, 9),
                            make_dbc(table, 1, 5)}) {
    add("end code followed by " + std::to_string(tail.size()) + " bytes",
        concat({dbc, tail}), 0, kSuccess, contents(table));
  }
  for (uint32_t check : {0u, 0xFFFFFFFFu, 0x5A3C96E1u}) {
    Bytes other = dbc;
    for (int i = 0; i < 4; i++) other[h + i] = static_cast<uint8_t>(check >> (8 * i));
    add("check value " + std::to_string(check), other, 0, kSuccess, contents(table));
  }
  for (int mode : {0, 1}) {
    for (size_t tail : {0, 100}) {
      ImplodeWriter writer(mode, 4 + 2 * mode);
      writer.end();
      add("first token the end code, literal mode " + std::to_string(mode) +
              ", " + std::to_string(tail) + " bytes after it",
          dbc_of(header, 1234, concat({writer.bytes(), Bytes(tail, 0x5A)})), 0,
          kSuccess, contents(header));
    }
  }

  // /dev/full takes writes into the stream's buffer and fails once the buffer
  // is written out. Output that fits in the buffer fails only at the flush
  // after decompression (9); a first 4096-byte window that overflows the
  // buffered header fails inside decompression (8); a header larger than the
  // buffer fails at its own write (6).
  auto on_full_device = [&cases](std::string name, Bytes input, int status,
                                 const char* message) {
    cases.push_back({std::move(name), std::move(input), Target::kFullDevice,
                     std::nullopt, status, message, device()});
  };
  on_full_device("small output on /dev/full",
                 make_dbc(prefix(table, h + 200), 0, 6), 9, kCannotFinishOutput);
  on_full_device("large output on /dev/full", make_dbc(big_table, 0, 6), 8,
                 kDecompressionFailed);
  on_full_device("65535-byte header on /dev/full", make_dbc(widest, 0, 4), 6,
                 kCannotWriteHeader);
  return cases;
}

TEST(Dbc2dbfTest, StatusTable) {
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

// ---------------------------------------------------------------------------
// The output path naming the input file

TEST(Dbc2dbfTest, OutputNamingTheInputLeavesItUntouched) {
  TempDir dir;
  const std::string d = dir.file("d");
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  const std::string input = d + "/in.dbc";
  const Bytes table = dbf_like_table(20000, 11);
  const Bytes dbc = make_dbc(table, 0, 6);
  write_file(input, dbc);
  ASSERT_EQ(link(input.c_str(), (d + "/hard.dbf").c_str()), 0);
  ASSERT_EQ(symlink("in.dbc", (d + "/sym.dbf").c_str()), 0);
  ASSERT_EQ(symlink("sym.dbf", (d + "/sym2.dbf").c_str()), 0);
  ASSERT_EQ(symlink("d", dir.file("e").c_str()), 0);

  struct Spelling {
    std::string input, output;
  };
  const Spelling spellings[] = {
      {input, input},
      {input, d + "/./in.dbc"},
      {input, d + "/../d/in.dbc"},
      {input, d + "//in.dbc"},
      {input, d + "/hard.dbf"},
      {input, d + "/sym.dbf"},
      {input, d + "/sym2.dbf"},
      {input, dir.file("e/in.dbc")},
      {d + "/sym.dbf", input},
      {d + "/hard.dbf", d + "/sym2.dbf"},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.input + " -> " + s.output);
    const Outcome outcome = convert(s.input, s.output);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, kCannotOpenOutput);
    EXPECT_EQ(difference(read_file(input), dbc), "") << "input changed";
  }

  // A different file with the same contents is another file.
  const std::string copy = d + "/copy.dbf";
  write_file(copy, dbc);
  const Outcome outcome = convert(input, copy);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.message, kSuccess);
  EXPECT_EQ(difference(read_file(copy), table), "");
  EXPECT_EQ(difference(read_file(input), dbc), "");
}

// ---------------------------------------------------------------------------
// An input that cannot be positioned

// A named pipe opens but cannot seek: the seek to the size field fails after
// the output has been opened, so the output exists and is empty.
TEST(Dbc2dbfTest, InputThatCannotSeek) {
  TempDir dir;
  const std::string fifo = dir.file("in.dbc");
  const std::string output = dir.file("out.dbf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Bytes dbc = make_dbc(dbf_like_table(2000, 12), 0, 6);

  // The writer's open waits for the converter's; the converter may close its
  // end before the bytes go in, which must not kill the test.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  const int fds_before = open_fd_count();
  std::thread writer([&fifo, &dbc] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    ssize_t ignored = write(fd, dbc.data(), dbc.size());
    (void)ignored;
    close(fd);
  });
  const Outcome outcome = convert(fifo, output, false);
  writer.join();
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(open_fd_count(), fds_before) << "a stream was left open";

  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.message, kCannotSeekHeaderSize);
  ASSERT_TRUE(exists(output));
  EXPECT_TRUE(read_file(output).empty());
}

// ---------------------------------------------------------------------------
// Conversions one after another share the input buffer

TEST(Dbc2dbfTest, ConversionsInARow) {
  TempDir dir;
  const Bytes large = dbf_like_table(300000, 13);
  const Bytes small = dbf_like_table(1500, 14);
  const Bytes large_dbc = make_dbc(large, 1, 6);
  const Bytes small_dbc = make_dbc(small, 0, 4);
  const Bytes cut_dbc = prefix(large_dbc, large_dbc.size() / 2);
  write_file(dir.file("large.dbc"), large_dbc);
  write_file(dir.file("small.dbc"), small_dbc);
  write_file(dir.file("cut.dbc"), cut_dbc);

  struct Step {
    const char* input;
    int status;
    const Bytes* expected;  // null: not compared
  };
  const Step steps[] = {{"large.dbc", 0, &large}, {"small.dbc", 0, &small},
                        {"cut.dbc", 8, nullptr},  {"small.dbc", 0, &small},
                        {"large.dbc", 0, &large}, {"large.dbc", 0, &large}};
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(i) + ": " + step.input);
    const std::string output = dir.file("out" + std::to_string(i++) + ".dbf");
    const Outcome outcome = convert(dir.file(step.input), output);
    EXPECT_EQ(outcome.status, step.status);
    if (step.expected != nullptr) {
      EXPECT_EQ(difference(read_file(output), *step.expected), "");
    }
  }
}

// ---------------------------------------------------------------------------
// The real files

uint32_t le32_at(const Bytes& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

TEST(Dbc2dbfTest, RealFiles) {
  TempDir dir;
  for (const char* name : {"LEIVAC15.dbc", "LTANSE16.dbc", "LEIVMA16.dbc",
                           "DOAC2019.dbc", "DNAC2005.DBC"}) {
    SCOPED_TRACE(name);
    const std::string input = std::string(QUARNELO_FIXTURES) + "/" + name;
    const std::string output = dir.file(std::string(name) + ".dbf");
    const Bytes dbc = read_file(input);
    const size_t h = header_size_of(dbc);

    const Outcome outcome = convert(input, output);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.message, kSuccess);

    const Bytes dbf = read_file(output);
    ASSERT_GE(dbf.size(), h);
    EXPECT_EQ(difference(prefix(dbf, h), prefix(dbc, h)), "")
        << "header not copied as is";
    EXPECT_EQ(crc32_of(dbf.data(), dbf.size()), le32_at(dbc, h));
    // Records and record length from the header; the 0x1A end byte is optional.
    const size_t records = le32_at(dbf, 4);
    const size_t record_length = dbf[10] | dbf[11] << 8;
    const size_t body = h + records * record_length;
    EXPECT_TRUE(dbf.size() == body || (dbf.size() == body + 1 && dbf.back() == 0x1A))
        << dbf.size() << " bytes for " << records << " records of "
        << record_length;
  }
}

}  // namespace
}  // namespace quarnelo_test
