// Compression speed, in bytes of input per second, of both levels of implode
// on the records of the real files' tables and on a generated table of
// 96 MiB (raw literals, 6 dictionary bits, as published; input handed over
// in blocks of 1 MiB, output only counted), and of dbc_write on the generated
// table (both readings and the CRC-32 included). Every input is compressed
// and checked to decode once before it is timed.
//
// compress_benchmark [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compress_inputs.h"
#include "dbf_samples.h"

#ifndef QUARNELO_FIXTURES
#error "QUARNELO_FIXTURES must name the folder of real .dbc files"
#endif

namespace quarnelo_bench {
namespace {

constexpr size_t kGeneratedSize = size_t{96} << 20;

struct Input {
  std::string name;
  std::vector<uint8_t> bytes;
  uint64_t stream_size[2];  // at each level, from the checked run
};

const std::vector<uint8_t>& generated_table() {
  static const std::vector<uint8_t> table = quarnelo_test::dbf_like_table(kGeneratedSize, 7);
  return table;
}

void report(benchmark::State& state, uint64_t input, uint64_t output) {
  state.SetBytesProcessed(static_cast<int64_t>(input));
  // bytes_per_second prints MiB/s; "MB" is the rate in decimal megabytes.
  state.counters["MB"] = benchmark::Counter(static_cast<double>(input) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(input) / static_cast<double>(output);
}

void compress_input(benchmark::State& state, const Input& input, int level) {
  const ImplodeOptions options = {0, 6, level};
  uint64_t total_in = 0, total_out = 0;
  for (auto _ : state) {
    MemoryReader reader = {input.bytes.data(), input.bytes.size(), 0};
    uint64_t written = 0;
    if (implode(read_memory, &reader, count_bytes, &written, &options) != IMPLODE_OK ||
        written != input.stream_size[level]) {
      state.SkipWithError("unexpected result or stream size");
      break;
    }
    total_in += input.bytes.size();
    total_out += written;
  }
  report(state, total_in, total_out);
}

void write_generated_dbc(benchmark::State& state) {
  const std::vector<uint8_t>& table = generated_table();
  static const uint64_t expected = checked_dbc("generated table", table, IMPLODE_LEVEL_DEFAULT).size();
  uint64_t total_in = 0, total_out = 0;
  for (auto _ : state) {
    MemoryReader reader = {table.data(), table.size(), 0};
    const DbcTableReader source = {restart_memory, read_memory, &reader};
    uint64_t written = 0;
    if (dbc_write(&source, count_bytes, &written, nullptr) != DBC_WRITE_OK || written != expected) {
      state.SkipWithError("unexpected result or file size");
      break;
    }
    total_in += table.size();
    total_out += written;
  }
  report(state, total_in, total_out);
}

// Inputs are loaded and checked on first use, and kept.
const Input& input_named(const std::string& name) {
  static std::map<std::string, Input> inputs;
  auto found = inputs.find(name);
  if (found != inputs.end()) return found->second;
  Input input;
  input.name = name;
  if (name == "dbf_like_table_96MiB") {
    input.bytes = generated_table();
  } else {
    for (RealTable& t : load_real_tables(QUARNELO_FIXTURES)) {
      if (t.name != name) continue;
      // The records: what a .dbc file holds as a stream.
      const size_t header_size = t.table[8] | t.table[9] << 8;
      input.bytes.assign(t.table.begin() + static_cast<std::ptrdiff_t>(header_size), t.table.end());
    }
  }
  for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
    input.stream_size[level] = checked_stream(name, input.bytes, level).size();
  }
  return inputs.emplace(name, std::move(input)).first->second;
}

void register_benchmarks() {
  std::vector<std::string> names;
  for (const RealTable& t : load_real_tables(QUARNELO_FIXTURES)) names.push_back(t.name);
  names.push_back("dbf_like_table_96MiB");
  for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
    const std::string level_name = level == IMPLODE_LEVEL_BEST ? "best" : "default";
    for (const std::string& name : names) {
      auto* b = benchmark::RegisterBenchmark(
          ("implode/" + level_name + "/" + name).c_str(),
          [name, level](benchmark::State& state) { compress_input(state, input_named(name), level); });
      b->Unit(benchmark::kMillisecond)->UseRealTime();
      if (name == "dbf_like_table_96MiB") b->Iterations(level == IMPLODE_LEVEL_BEST ? 1 : 3);
    }
  }
  benchmark::RegisterBenchmark("dbc_write/default/dbf_like_table_96MiB", write_generated_dbc)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
}

}  // namespace
}  // namespace quarnelo_bench

int main(int argc, char** argv) {
  quarnelo_bench::register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
