// decode_files REPETITIONS FILE.dbc ...
//
// Reads every file and decodes its stream REPETITIONS times from memory with
// blast, doing exactly the same work around the decoding whatever the count,
// so that an allocation counter (valgrind's heap summary) reads the same
// totals for 0 and for any other count exactly when blast allocates nothing.
// The first decoding builds the tables, so that is covered too.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "dbc_files.h"
#include "decompress/blast.h"
#include "memory_callbacks.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: decode_files REPETITIONS FILE.dbc ...\n");
    return 2;
  }
  const long repetitions = std::strtol(argv[1], nullptr, 10);
  std::vector<quarnelo_test::DbcFile> files;
  std::vector<std::vector<uint8_t>> streams;
  try {
    for (int i = 2; i < argc; i++) {
      files.push_back(quarnelo_test::read_dbc_file(argv[i]));
      streams.push_back(files.back().stream());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "decode_files: %s\n", e.what());
    return 1;
  }
  int failures = 0;
  for (long r = 0; r < repetitions; r++) {
    for (const std::vector<uint8_t>& stream : streams) {
      quarnelo_bench::MemoryInput input{&stream};
      quarnelo_bench::OutputSummary summary;
      if (blast(quarnelo_bench::MemoryInput::give, &input,
                quarnelo_bench::OutputSummary::count, &summary, nullptr, nullptr) != BLAST_OK) {
        failures++;
      }
    }
  }
  std::printf("%d of %zu streams failed\n", failures, streams.size());
  return failures == 0 ? 0 : 1;
}
