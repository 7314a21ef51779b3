// Calling the converter as the host does, and what the tests compare its
// files with. The texts are those the converter's header states.
#ifndef QUARNELO_NATIVE_TESTS_CONVERT_DBC2DBF_CALL_H
#define QUARNELO_NATIVE_TESTS_CONVERT_DBC2DBF_CALL_H

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/dbc2dbf.h"
#include "dbf_samples.h"

namespace quarnelo_test {

using Bytes = std::vector<uint8_t>;

const char* const kSuccess = "";
const char* const kCannotOpenInput = "cannot open input .dbc file";
const char* const kCannotOpenOutput = "cannot open output .dbf file";
const char* const kCannotSeekHeaderSize = "failed to seek to header offset in .dbc file";
const char* const kFileTooSmall = "failed to read header size from .dbc file (file too small)";
const char* const kInvalidHeaderSize = "invalid DBF header size in .dbc file";
const char* const kCannotReadHeader = "failed to read DBF header from .dbc file";
const char* const kDecompressionFailed = "blast decompression failed";
const char* const kCannotWriteOutput = "failed to write .dbf output file";
const char* const kLongerThanDeclared = "decompressed table is longer than its header declares";
const char* const kShorterThanDeclared = "decompressed table is shorter than its header declares";

inline int open_fd_count() {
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
__attribute__((noinline)) inline void scribble_stack() {
  static uint8_t round = 0;
  volatile uint8_t area[64 * 1024];
  round = static_cast<uint8_t>(round + 0x3B);
  for (size_t i = 0; i < sizeof area; i++) area[i] = static_cast<uint8_t>(round ^ (i * 7));
}

struct Outcome {
  int status;
  std::string message;
};

// Calls dbc2dbf with two-element vectors whose second elements must stay
// untouched, and slots that start out holding garbage so that a path which
// forgets to set one shows up. Also checks that no stream is left open
// (unless another thread may open files meanwhile) and that the path strings
// are only read.
inline Outcome convert(const std::string& input_path, const std::string& output_path,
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
  return {status_vector[0], message_vector[0] != nullptr ? message_vector[0] : "<null message>"};
}

// write_file, also for no bytes.
inline void put_file(const std::string& path, const Bytes& bytes) {
  if (!bytes.empty()) {
    write_file(path, bytes);
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fclose(f) != 0) throw std::runtime_error("cannot create " + path);
}

// Empty when equal; otherwise the sizes and the first offset that differs,
// which says more about a large file than a dump of both.
inline std::string difference(const Bytes& actual, const Bytes& expected) {
  if (actual == expected) return "";
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) i++;
  return std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) +
         " were expected, first difference at " + std::to_string(i);
}

inline bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace quarnelo_test

#endif
