// Conversion of a large generated .dbc file to a file with dbc2dbf, beside a
// plain copy of its .dbf with the same stdio calls: fopen "rb" and "wb",
// fread of 16384 bytes (the converter's input requests) and fwrite of 4096
// bytes (its output blocks). Both report bytes of .dbf written per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "entry_points.h"
#include "large_dbc.h"

namespace quarnelo_bench {
namespace {

constexpr uint64_t kDbfSize = uint64_t{256} << 20;

// The files, in a temporary folder removed at exit.
struct Workspace {
  std::filesystem::path folder;
  std::string dbc, dbf, output;
  DbcFacts facts;

  Workspace() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarnelo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    folder = pattern;
    dbc = (folder / "large.dbc").string();
    dbf = (folder / "large.dbf").string();
    output = (folder / "output.dbf").string();
    const unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    facts = write_large_dbc(dbc, dbf, kDbfSize, 0, 6, threads);
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const Workspace& workspace() {
  static const Workspace files;
  return files;
}

// Each run writes a new file, as a conversion into a fresh path would; the
// removal of the previous one is not timed.
void remove_output(benchmark::State& state, const Workspace& files) {
  state.PauseTiming();
  std::remove(files.output.c_str());
  state.ResumeTiming();
}

bool copy_file(const std::string& from, const std::string& to) {
  static uint8_t buffer[16384];
  std::FILE* input = std::fopen(from.c_str(), "rb");
  if (input == nullptr) return false;
  std::FILE* output = std::fopen(to.c_str(), "wb");
  if (output == nullptr) {
    std::fclose(input);
    return false;
  }
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
    for (size_t at = 0; ok && at < n; at += 4096) {
      const size_t count = std::min<size_t>(4096, n - at);
      ok = std::fwrite(buffer + at, 1, count, output) == count;
    }
  }
  ok = ok && std::ferror(input) == 0;
  std::fclose(input);
  ok = std::fflush(output) == 0 && ok;
  ok = std::fclose(output) == 0 && ok;
  return ok;
}

bool output_has_size(const Workspace& files) {
  std::error_code error;
  return std::filesystem::file_size(files.output, error) == files.facts.dbf_size;
}

// bytes_per_second prints MiB/s; "MB" is the rate in decimal megabytes.
void set_rates(benchmark::State& state, const Workspace& files) {
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(files.facts.dbf_size);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

void convert_file_to_file(benchmark::State& state) {
  const Workspace& files = workspace();
  const Dbc2dbfFunction convert = entry_points().dbc2dbf;
  for (auto _ : state) {
    remove_output(state, files);
    std::string input = files.dbc, output = files.output;
    char* input_path = input.data();
    char* output_path = output.data();
    int status = -1;
    char* message = nullptr;
    convert(&input_path, &output_path, &status, &message);
    if (status != 0 || !output_has_size(files)) {
      state.SkipWithError("dbc2dbf failed or wrote a file of the wrong size");
      break;
    }
  }
  set_rates(state, files);
  state.SetLabel(entry_points().label);
  std::remove(files.output.c_str());
}

void copy_same_bytes(benchmark::State& state) {
  const Workspace& files = workspace();
  for (auto _ : state) {
    remove_output(state, files);
    if (!copy_file(files.dbf, files.output) || !output_has_size(files)) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  set_rates(state, files);
  std::remove(files.output.c_str());
}

}  // namespace

void register_convert_benchmarks() {
  // A few runs are enough at this size; time on the wall clock, as file
  // writes happen partly outside the process's CPU time.
  benchmark::RegisterBenchmark("convert/dbc2dbf_256MiB_file_to_file", convert_file_to_file)
      ->Iterations(3)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("convert/plain_copy_256MiB_stdio", copy_same_bytes)
      ->Iterations(3)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace quarnelo_bench
