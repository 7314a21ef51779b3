// Decompression speed of blast from memory (the whole stream in one input
// block, an output sink that only counts), in bytes of output per second, on
// generated streams and on the real files; the conversion benchmarks are in
// convert_benchmark.cpp.
//
// blast_benchmark [--library=PATH] [Google Benchmark options]
// With --library (or QUARNELO_LIBRARY), blast and dbc2dbf come from that
// shared library, e.g. the one R builds, instead of the linked core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dbf_samples.h"
#include "entry_points.h"
#include "implode_encoder.h"
#include "memory_stream.h"

#ifndef QUARNELO_FIXTURES
#error "QUARNELO_FIXTURES must name the folder of real .dbc files"
#endif

namespace quarnelo_bench {
namespace {

constexpr size_t kGeneratedSize = size_t{64} << 20;

struct Stream {
  std::vector<uint8_t> bytes;  // the implode stream alone
  uint64_t output_size;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "blast_benchmark: %s\n", what.c_str());
  std::exit(1);
}

// Decodes once with the blast under test and checks the output's CRC-32
// (continued from crc_before) and size, so that a wrong decoder is not timed.
void check_decodes(const std::string& name, const Stream& stream,
                   uint32_t crc_before, uint32_t expected_crc) {
  MemoryInput input(stream.bytes);
  CrcOutput output = {crc_before, 0};
  const int32_t result =
      entry_points().blast(give_memory, &input, crc_output, &output, nullptr, nullptr);
  if (result != BLAST_OK || output.crc != expected_crc ||
      output.size != stream.output_size) {
    fail(name + ": blast returned " + std::to_string(result) + " and " +
         std::to_string(output.size) + " bytes, not the expected output");
  }
}

Stream generated(const std::string& name, const std::vector<uint8_t>& data,
                 int literal_mode, int dictionary_bits) {
  Stream stream = {quarnelo_test::implode(data, literal_mode, dictionary_bits),
                   data.size()};
  check_decodes(name, stream, 0, crc32_continue(0, data.data(), data.size()));
  return stream;
}

// A real file: the stream starts after the header and the four-byte CRC-32,
// which covers header and output.
Stream fixture(const std::string& path) {
  const std::vector<uint8_t> file = quarnelo_test::read_file(path);
  if (file.size() < 12) fail(path + " is too small");
  const size_t header_size = file[8] | file[9] << 8;
  if (file.size() < header_size + 4) fail(path + " ends inside its header");
  const uint8_t* stored = &file[header_size];
  const uint32_t stored_crc = stored[0] | stored[1] << 8 | stored[2] << 16 |
                              static_cast<uint32_t>(stored[3]) << 24;
  Stream stream = {std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(header_size + 4),
                                        file.end()),
                   0};
  MemoryInput input(stream.bytes);
  uint64_t size = 0;
  entry_points().blast(give_memory, &input, count_output, &size, nullptr, nullptr);
  stream.output_size = size;
  check_decodes(path, stream, crc32_continue(0, file.data(), header_size), stored_crc);
  return stream;
}

void decode_stream(benchmark::State& state, const std::function<const Stream&()>& get) {
  const Stream& stream = get();
  const BlastFunction blast_function = entry_points().blast;
  uint64_t total = 0;
  for (auto _ : state) {
    MemoryInput input(stream.bytes);
    uint64_t size = 0;
    const int32_t result =
        blast_function(give_memory, &input, count_output, &size, nullptr, nullptr);
    if (result != BLAST_OK || size != stream.output_size) {
      state.SkipWithError("unexpected result or output size");
      break;
    }
    total += size;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  // bytes_per_second prints MiB/s; "MB" is the rate in decimal megabytes.
  state.counters["MB"] = benchmark::Counter(static_cast<double>(total) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(stream.output_size) /
                            static_cast<double>(stream.bytes.size());
  state.SetLabel(entry_points().label);
}

const Stream& dbf_like_mode0() {
  static const Stream stream = generated(
      "dbf_like_table", quarnelo_test::dbf_like_table(kGeneratedSize, 7), 0, 6);
  return stream;
}

const Stream& low_redundancy_mode1() {
  static const Stream stream = generated(
      "low_redundancy_text", quarnelo_test::low_redundancy_text(kGeneratedSize, 11), 1, 6);
  return stream;
}

void register_blast_benchmarks() {
  benchmark::RegisterBenchmark(
      "blast/dbf_like_table_64MiB/literal0_dict6",
      [](benchmark::State& state) { decode_stream(state, dbf_like_mode0); })
      ->MinTime(2.0);
  benchmark::RegisterBenchmark(
      "blast/low_redundancy_text_64MiB/literal1_dict6",
      [](benchmark::State& state) { decode_stream(state, low_redundancy_mode1); })
      ->MinTime(2.0);

  const std::vector<std::string> files = quarnelo_test::dbc_files_in(QUARNELO_FIXTURES);
  if (files.empty()) fail("no .dbc file in " QUARNELO_FIXTURES);
  for (const std::string& file : files) {
    // Each fixture is loaded on its first run, and kept for the later ones.
    auto get = [path = file]() -> const Stream& {
      static std::map<std::string, Stream> loaded;
      auto found = loaded.find(path);
      if (found == loaded.end()) found = loaded.emplace(path, fixture(path)).first;
      return found->second;
    };
    benchmark::RegisterBenchmark(
        ("blast/fixture/" + std::filesystem::path(file).filename().string()).c_str(),
        [get](benchmark::State& state) { decode_stream(state, get); });
  }
}

}  // namespace

void register_convert_benchmarks();

}  // namespace quarnelo_bench

int main(int argc, char** argv) {
  const quarnelo_bench::EntryPoints& entry =
      quarnelo_bench::choose_entry_points(&argc, argv);
  benchmark::AddCustomContext("quarnelo", entry.label);
  quarnelo_bench::register_blast_benchmarks();
  quarnelo_bench::register_convert_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
